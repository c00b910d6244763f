// Writing the canvas's RGBA picture.
#include "host/web/private/page_picture.hpp"

#include <array>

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
  const std::array<CgaColor, 4> colors = pixelColors(screen.mode, screen.colors);
  std::array<std::array<std::uint8_t, 4>, 4> rgba{};
  for (std::size_t v = 0; v < colors.size(); ++v) {
    const std::uint32_t rgb = cgaColorRgb(colors[v]);
    rgba[v] = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
               static_cast<std::uint8_t>(rgb), 255};
  }
  out.width = screen.info.pixel_width;
  out.height = screen.info.pixel_height;
  out.rgba.resize(screen.pixels.size() * 4);
  std::uint8_t* to = out.rgba.data();
  for (const std::uint8_t value : screen.pixels) {
    const std::array<std::uint8_t, 4>& c = rgba[value & 3];
    to[0] = c[0];
    to[1] = c[1];
    to[2] = c[2];
    to[3] = 255;
    to += 4;
  }
}

}  // namespace zanfly
