// Writing the canvas's RGBA picture.
#include "host/web/private/page_picture.hpp"

#include <array>
#include <cstring>

#include "machine/cga_look.hpp"

namespace zanfly {

void drawRgba(const AdapterSnapshot& screen, bool show_cursor, RgbaPicture& out) {
  const IndexedPicture picture = screen.picture(show_cursor);
  // Each entry's four bytes as one word, in memory order R, G, B, A (WebAssembly is little-
  // endian), so that a pixel is one store.
  std::array<std::uint32_t, 16> words{};
  for (std::size_t i = 0; i < picture.palette.size() && i < words.size(); ++i) {
    const std::uint32_t rgb = cgaColorRgb(picture.palette[i]);
    words[i] = 0xFF000000U | (rgb & 0xFFU) << 16 | (rgb & 0xFF00U) | (rgb >> 16 & 0xFFU);
  }
  out.width = picture.width;
  out.height = picture.height;
  out.rgba.resize(picture.indices.size() * 4);
  std::uint8_t* to = out.rgba.data();
  for (const std::uint8_t index : picture.indices) {
    std::memcpy(to, &words[index & 15], 4);
    to += 4;
  }
}

}  // namespace zanfly
