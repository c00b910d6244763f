// Nearest-neighbour scaling with a column map worked out once per frame and rows that repeat
// copied whole.
#include "host/window/private/picture_scaler.hpp"

#include <algorithm>
#include <cstring>

namespace zanfly {
namespace {

// The source index under the centre of target index `i` of `target` when `source` map onto it.
int sourceIndex(int i, int source, int target) {
  const auto index = (2 * static_cast<std::int64_t>(i) + 1) * source / (2 * std::int64_t{target});
  return static_cast<int>(std::min<std::int64_t>(index, source - 1));
}

}  // namespace

int fittingScale(int screen_width, int screen_height) {
  const int scale = std::min(screen_width / kMonitorWidth, screen_height / kMonitorHeight);
  return std::max(scale, 1);
}

void scalePicture(const RgbImage& picture, int width, int height, Frame& out) {
  out.width = std::max(width, 0);
  out.height = std::max(height, 0);
  out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
  if (out.pixels.empty() || picture.width <= 0 || picture.height <= 0) {
    return;
  }
  std::vector<int> column_of(static_cast<std::size_t>(out.width));
  for (int x = 0; x < out.width; ++x) {
    column_of[static_cast<std::size_t>(x)] = sourceIndex(x, picture.width, out.width);
  }
  const auto row_length = static_cast<std::size_t>(out.width);
  int previous_source_row = -1;
  for (int y = 0; y < out.height; ++y) {
    std::uint32_t* row = out.pixels.data() + static_cast<std::size_t>(y) * row_length;
    const int source_row = sourceIndex(y, picture.height, out.height);
    if (source_row == previous_source_row) {
      std::memcpy(row, row - row_length, row_length * sizeof(std::uint32_t));
      continue;
    }
    previous_source_row = source_row;
    const std::uint8_t* source = picture.rgb.data() + static_cast<std::size_t>(source_row) *
                                                          static_cast<std::size_t>(picture.width) *
                                                          3;
    for (std::size_t x = 0; x < row_length; ++x) {
      const std::uint8_t* rgb = source + static_cast<std::size_t>(column_of[x]) * 3;
      row[x] = std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
    }
  }
}

Frame windowFrame(const RgbImage& picture, int window_width, int window_height,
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
    std::memcpy(&frame.pixels[static_cast<std::size_t>(area.y + y) * window_width + area.x],
                &scaled.pixels[static_cast<std::size_t>(y) * area.width],
                static_cast<std::size_t>(area.width) * sizeof(std::uint32_t));
  }
  return frame;
}

}  // namespace zanfly
