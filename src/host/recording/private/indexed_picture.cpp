// Numbering the colours of the adapter's picture.
#include "host/recording/private/indexed_picture.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zanfly::recording {
namespace {

constexpr int kCgaColors = 16;

std::vector<std::uint32_t> cgaPalette() {
  std::vector<std::uint32_t> palette(kCgaColors);
  for (int c = 0; c < kCgaColors; ++c) {
    palette[static_cast<std::size_t>(c)] = cgaColorRgb(c);
  }
  return palette;
}

}  // namespace

IndexedImage indexedPicture(const AdapterSnapshot& snapshot) {
  IndexedPicture picture = snapshot.picture();
  IndexedImage out;
  out.width = picture.width;
  out.height = picture.height;
  out.palette = paletteRgb(picture);
  if (snapshot.info.graphics) {
    // A graphics mode's entries that no pixel uses are black, so that a frame's bytes depend
    // only on the colours it shows.
    std::array<bool, 16> used{};
    for (const std::uint8_t index : picture.indices) {
      used[index] = true;
    }
    for (std::size_t i = 0; i < out.palette.size(); ++i) {
      if (!used[i]) {
        out.palette[i] = 0;
      }
    }
  }
  out.indices = std::move(picture.indices);
  return out;
}

IndexedImage cgaNumbered(const IndexedImage& picture) {
  IndexedImage out;
  out.width = picture.width;
  out.height = picture.height;
  out.palette = cgaPalette();
  std::array<std::uint8_t, 256> number{};
  for (std::size_t i = 0; i < picture.palette.size() && i < number.size(); ++i) {
    const auto found = std::find(out.palette.begin(), out.palette.end(), picture.palette[i]);
    // An entry no pixel uses may hold any colour; one that a pixel uses is checked below.
    number[i] = found == out.palette.end() ? std::uint8_t{0xFF}
                                           : static_cast<std::uint8_t>(found - out.palette.begin());
  }
  out.indices.resize(picture.indices.size());
  for (std::size_t i = 0; i < picture.indices.size(); ++i) {
    const std::uint8_t index = picture.indices[i];
    if (index >= picture.palette.size() || number[index] == 0xFF) {
      throw std::runtime_error("the picture shows a colour that is not a CGA colour");
    }
    out.indices[i] = number[index];
  }
  return out;
}

}  // namespace zanfly::recording
