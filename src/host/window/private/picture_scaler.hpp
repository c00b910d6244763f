// The adapter's picture on a 4:3 monitor in a window: the window's default size, the 4:3 area
// inside any window size with bars around it (monitorAreaWithin), and the whole window as the
// renderer shows it, the picture scaled into the area by the one scaling
// (machine/picture_scaling.hpp) at pixel centres, as the renderer's nearest-neighbour texture
// scaling samples. Pure arithmetic over pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/cga_look.hpp"
#include "machine/indexed_picture.hpp"

namespace zanfly {

// The monitor's 4:3 screen and its size at scale 1 (kMonitorWidth x kMonitorHeight) are the
// machine's (machine/cga_look.hpp).
using PixelRect = MonitorArea;

// The largest whole scale (at least 1) at which the monitor's picture fits in a usable screen
// area of `screen_width` x `screen_height` pixels.
int fittingScale(int screen_width, int screen_height);

// The largest 4:3 area that fits in a window of `window_width` x `window_height`, centred; the
// rest of the window is bars.
inline PixelRect pictureArea(int window_width, int window_height) {
  return monitorAreaWithin(window_width, window_height);
}

// A frame of 32-bit pixels, 0x00RRGGBB, row by row.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// Scales `picture` to `width` x `height` by nearest neighbour: target pixel (x, y) shows the
// source pixel under its centre.
void scalePicture(const IndexedPicture& picture, int width, int height, Frame& out);

// The whole window as it should show: `picture` scaled into pictureArea() and `bar_rgb`
// (0xRRGGBB) around it.
Frame windowFrame(const IndexedPicture& picture, int window_width, int window_height,
                  std::uint32_t bar_rgb);

}  // namespace zanfly
