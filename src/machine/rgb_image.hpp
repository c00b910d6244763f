// A picture as 8-bit RGB triples, row by row from the top-left, for front ends, recorders and
// PNG output to share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zanfly {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3 bytes

  // The colour at (x, y) packed as 0xRRGGBB; (x, y) must lie in the picture.
  std::uint32_t rgbAt(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x)) *
                           3;
    return (std::uint32_t{rgb[at]} << 16) | (std::uint32_t{rgb[at + 1]} << 8) | rgb[at + 2];
  }

  friend bool operator==(const RgbImage&, const RgbImage&) = default;
};

}  // namespace zanfly
