// The font table, built at compile time from the row bytes that the build generates from the
// glyph sheet (cp437_font_data.inc: 256 glyphs of 8 rows each, in code order).
#include "machine/cp437_font.hpp"

#include <cstddef>

namespace zanfly {
namespace {

constexpr std::uint8_t kRowBytes[] = {
#include "cp437_font_data.inc"
};
static_assert(sizeof(kRowBytes) == 256 * 8, "the font table holds 256 glyphs of 8 rows");

constexpr std::array<Glyph, 256> makeFont() {
  std::array<Glyph, 256> font{};
  for (std::size_t code = 0; code < font.size(); ++code) {
    for (std::size_t row = 0; row < 8; ++row) {
      font[code][row] = kRowBytes[code * 8 + row];
    }
  }
  return font;
}

constexpr std::array<Glyph, 256> kFont = makeFont();

}  // namespace

const std::array<Glyph, 256>& cp437Font() {
  return kFont;
}

}  // namespace zanfly
