// Reading text back off the emulated screen: cells in text modes, glyph-exact 8x8 pixel cells in
// graphics modes (a cell that is no glyph in one colour on colour 0 reads as '\x01'... '?').
#pragma once

#include <string>

#include "machine/cga_adapter.hpp"
#include "machine/cp437_font.hpp"

namespace zanfly::testing {

// The character shown in the cell at 0-based (row, column), and in graphics modes its colour.
struct ShownCell {
  int character = -1;  // -1: no glyph in one colour
  int color = 0;       // graphics: the glyph's pixel value; text: the attribute
};

inline ShownCell shownCell(const AdapterSnapshot& s, int row, int column) {
  if (!s.info.graphics) {
    const TextCell cell = s.cells[static_cast<std::size_t>(row * s.info.columns + column)];
    return {cell.character, cell.attribute};
  }
  int color = 0;
  Glyph bits{};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int v =
          s.pixels[static_cast<std::size_t>((row * 8 + y) * s.info.pixel_width + column * 8 + x)];
      if (v == 0) {
        continue;
      }
      if (color != 0 && v != color) {
        return {};
      }
      color = v;
      bits[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
    }
  }
  const auto& font = cp437Font();
  for (int c = 0; c < 256; ++c) {
    if (font[static_cast<std::size_t>(c)] == bits) {
      return {c == 0 || c == 255 ? ' ' : c, color};
    }
  }
  return {};
}

// `length` characters from 0-based (row, column); unreadable cells as '?'.
inline std::string shownText(const AdapterSnapshot& s, int row, int column, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) {
    const ShownCell cell = shownCell(s, row, column + i);
    text += cell.character < 0 ? '?' : static_cast<char>(cell.character);
  }
  return text;
}

// The whole row, trailing blanks removed.
inline std::string shownRow(const AdapterSnapshot& s, int row) {
  std::string text = shownText(s, row, 0, s.info.columns);
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text;
}

}  // namespace zanfly::testing
