// The picture's colours as RGB, for the edges that need them.
#include "machine/indexed_picture.hpp"

namespace zanfly {

std::vector<std::uint32_t> paletteRgb(const IndexedPicture& picture) {
  std::vector<std::uint32_t> rgb;
  rgb.reserve(picture.palette.size());
  for (const CgaColor color : picture.palette) {
    rgb.push_back(cgaColorRgb(color));
  }
  return rgb;
}

RgbImage rgbImage(const IndexedPicture& picture) {
  const std::vector<std::uint32_t> palette = paletteRgb(picture);
  RgbImage image;
  image.width = picture.width;
  image.height = picture.height;
  image.rgb.resize(picture.indices.size() * 3);
  std::size_t at = 0;
  for (const std::uint8_t index : picture.indices) {
    const std::uint32_t rgb = palette[index];
    image.rgb[at] = static_cast<std::uint8_t>(rgb >> 16);
    image.rgb[at + 1] = static_cast<std::uint8_t>(rgb >> 8);
    image.rgb[at + 2] = static_cast<std::uint8_t>(rgb);
    at += 3;
  }
  return image;
}

}  // namespace zanfly
