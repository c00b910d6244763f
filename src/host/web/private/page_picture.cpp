// Writing the canvas's RGBA picture.
#include "host/web/private/page_picture.hpp"

#include <array>
#include <cstring>

#include "machine/cga_look.hpp"

namespace zanfly {

void drawRgba(const AdapterSnapshot& screen, bool show_cursor, RgbaPicture& out) {
  if (!screen.info.graphics) {
    const RgbImage picture = screen.picture(show_cursor);
    out.width = picture.width;
    out.height = picture.height;
    out.rgba.resize(picture.rgb.size() / 3 * 4);
    for (std::size_t i = 0, j = 0; i < picture.rgb.size(); i += 3, j += 4) {
      out.rgba[j] = picture.rgb[i];
      out.rgba[j + 1] = picture.rgb[i + 1];
      out.rgba[j + 2] = picture.rgb[i + 2];
      out.rgba[j + 3] = 255;
    }
    return;
  }
  // Each pixel's four bytes as one word, in memory order R, G, B, A (WebAssembly is little-
  // endian), so that a pixel is one store.
  const std::array<CgaColor, 4> colors = pixelColors(screen.mode, screen.colors);
  std::array<std::uint32_t, 4> words{};
  for (std::size_t v = 0; v < colors.size(); ++v) {
    const std::uint32_t rgb = cgaColorRgb(colors[v]);
    words[v] = 0xFF000000U | (rgb & 0xFFU) << 16 | (rgb & 0xFF00U) | (rgb >> 16 & 0xFFU);
  }
  out.width = screen.info.pixel_width;
  out.height = screen.info.pixel_height;
  out.rgba.resize(screen.pixels.size() * 4);
  std::uint8_t* to = out.rgba.data();
  for (const std::uint8_t value : screen.pixels) {
    std::memcpy(to, &words[value & 3], 4);
    to += 4;
  }
}

}  // namespace zanfly
