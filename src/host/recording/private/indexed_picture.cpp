// Numbering the colours of the adapter's picture.
#include "host/recording/private/indexed_picture.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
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

// Graphics modes: each pixel value shows one colour; the palette entry of a value is the colour
// the picture gives it (entries of values that do not occur stay black).
void indexGraphics(const AdapterSnapshot& snapshot, const RgbImage& rgb, IndexedImage& out) {
  const std::size_t entries = static_cast<std::size_t>(snapshot.info.pixel_mask) + 1;
  out.palette.assign(entries, 0);
  std::array<bool, 16> seen{};
  for (std::size_t i = 0; i < out.indices.size(); ++i) {
    const std::uint8_t value = snapshot.pixels[i] & snapshot.info.pixel_mask;
    const std::size_t at = i * 3;
    const std::uint32_t color = (std::uint32_t{rgb.rgb[at]} << 16) |
                                (std::uint32_t{rgb.rgb[at + 1]} << 8) | rgb.rgb[at + 2];
    if (!seen[value]) {
      seen[value] = true;
      out.palette[value] = color;
    } else if (out.palette[value] != color) {
      throw std::runtime_error("the picture shows one pixel value in two colours");
    }
    out.indices[i] = value;
  }
}

// Text modes: every pixel is one of the sixteen CGA colours, numbered as the adapter numbers
// them.
void indexText(const RgbImage& rgb, IndexedImage& out) {
  out.palette = cgaPalette();
  std::uint32_t last_color = out.palette[0];
  std::uint8_t last_index = 0;
  for (std::size_t i = 0; i < out.indices.size(); ++i) {
    const std::size_t at = i * 3;
    const std::uint32_t color = (std::uint32_t{rgb.rgb[at]} << 16) |
                                (std::uint32_t{rgb.rgb[at + 1]} << 8) | rgb.rgb[at + 2];
    if (color != last_color) {
      int found = 0;
      while (found < kCgaColors && out.palette[static_cast<std::size_t>(found)] != color) {
        ++found;
      }
      if (found == kCgaColors) {
        throw std::runtime_error("the picture shows a colour that is not a CGA colour");
      }
      last_color = color;
      last_index = static_cast<std::uint8_t>(found);
    }
    out.indices[i] = last_index;
  }
}

}  // namespace

IndexedImage indexedPicture(const AdapterSnapshot& snapshot) {
  const RgbImage rgb = snapshot.picture();
  IndexedImage out;
  out.width = rgb.width;
  out.height = rgb.height;
  out.indices.resize(static_cast<std::size_t>(rgb.width) * static_cast<std::size_t>(rgb.height));
  if (snapshot.info.graphics) {
    indexGraphics(snapshot, rgb, out);
  } else {
    indexText(rgb, out);
  }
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
