// The window's frame through the one scaling, the palette's RGB looked up once per frame.
#include "host/window/private/picture_scaler.hpp"

#include <algorithm>
#include <cstring>

#include "host/grid_index.hpp"
#include "machine/picture_scaling.hpp"

namespace zanfly {
int fittingScale(int screen_width, int screen_height) {
  const int scale = std::min(screen_width / kMonitorWidth, screen_height / kMonitorHeight);
  return std::max(scale, 1);
}

void scalePicture(const IndexedPicture& picture, int width, int height, Frame& out) {
  out.width = std::max(width, 0);
  out.height = std::max(height, 0);
  out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
  const std::vector<std::uint32_t> rgb = paletteRgb(picture);
  scalePlane(
      picture.indices.data(), picture.width, picture.height, out.pixels.data(), out.width,
      out.height, out.width, [&rgb](std::uint8_t index) { return rgb[index]; },
      Sampling::kPixelCentres);
}

Frame windowFrame(const IndexedPicture& picture, int window_width, int window_height,
                  std::uint32_t bar_rgb) {
  Frame frame;
  frame.width = window_width;
  frame.height = window_height;
  frame.pixels.assign(
      static_cast<std::size_t>(window_width) * static_cast<std::size_t>(window_height), bar_rgb);
  const PixelRect area = pictureArea(window_width, window_height);
  Frame scaled;
  scalePicture(picture, area.width, area.height, scaled);
  for (int y = 0; y < area.height; ++y) {
    std::memcpy(&frame.pixels[gridIndex(area.y + y, area.x, window_width)],
                &scaled.pixels[gridIndex(y, 0, area.width)],
                gridSize(1, area.width) * sizeof(std::uint32_t));
  }
  return frame;
}

}  // namespace zanfly
