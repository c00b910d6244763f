// Rendering an adapter snapshot into an RGB picture: text cells through the 8x8 code page 437
// font, graphics pixels through the colour state, both in the colours of cga_look.hpp. Reads
// only the snapshot.
#include <algorithm>
#include <array>
#include <cstddef>

#include "machine/cga_adapter.hpp"
#include "machine/cp437_font.hpp"

namespace zanfly {

namespace {

// The monochrome adapter's character cell is 14 scan lines high; its cursor lines are scaled
// onto the 8 lines drawn here.
constexpr int kMonochromeCellLines = 14;

void putRgb(RgbImage& image, int x, int y, std::uint32_t rgb) {
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                          static_cast<std::size_t>(x)) *
                         3;
  image.rgb[at] = static_cast<std::uint8_t>(rgb >> 16);
  image.rgb[at + 1] = static_cast<std::uint8_t>(rgb >> 8);
  image.rgb[at + 2] = static_cast<std::uint8_t>(rgb);
}

void drawTextCells(const AdapterSnapshot& screen, RgbImage& image) {
  const auto& font = cp437Font();
  for (int row = 0; row < screen.info.rows; ++row) {
    for (int column = 0; column < screen.info.columns; ++column) {
      const TextCell& cell =
          screen.cells[static_cast<std::size_t>(row * screen.info.columns + column)];
      const AttributeColors colors = screen.attributeColors(cell.attribute);
      const std::uint32_t ink = cgaColorRgb(colors.foreground);
      const std::uint32_t paper = cgaColorRgb(colors.background);
      const Glyph& glyph = font[cell.character];
      for (int line = 0; line < kCellPixels; ++line) {
        const std::uint8_t bits = glyph[static_cast<std::size_t>(line)];
        for (int dot = 0; dot < kCellPixels; ++dot) {
          putRgb(image, column * kCellPixels + dot, row * kCellPixels + line,
                 (bits & (0x80 >> dot)) != 0 ? ink : paper);
        }
      }
    }
  }
}

void drawCursor(const AdapterSnapshot& screen, RgbImage& image) {
  const CellPosition at = screen.cursor;
  if (at.row < 0 || at.row >= screen.info.rows || at.column < 0 ||
      at.column >= screen.info.columns) {
    return;
  }
  int first = screen.cursor_shape.first_line;
  int last = screen.cursor_shape.last_line;
  if (screen.kind == AdapterKind::Monochrome) {
    first = first * kCellPixels / kMonochromeCellLines;
    last = last * kCellPixels / kMonochromeCellLines;
  }
  last = std::min(last, kCellPixels - 1);
  const TextCell& cell =
      screen.cells[static_cast<std::size_t>(at.row * screen.info.columns + at.column)];
  const std::uint32_t ink = cgaColorRgb(screen.attributeColors(cell.attribute).foreground);
  for (int line = first; line <= last; ++line) {
    for (int dot = 0; dot < kCellPixels; ++dot) {
      putRgb(image, at.column * kCellPixels + dot, at.row * kCellPixels + line, ink);
    }
  }
}

void drawPixels(const AdapterSnapshot& screen, RgbImage& image) {
  std::array<std::uint32_t, 4> rgb{};
  const std::array<CgaColor, 4> colors = pixelColors(screen.mode, screen.colors);
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    rgb[i] = cgaColorRgb(colors[i]);
  }
  std::size_t at = 0;
  for (const std::uint8_t value : screen.pixels) {
    const std::uint32_t c = rgb[value & 3];
    image.rgb[at] = static_cast<std::uint8_t>(c >> 16);
    image.rgb[at + 1] = static_cast<std::uint8_t>(c >> 8);
    image.rgb[at + 2] = static_cast<std::uint8_t>(c);
    at += 3;
  }
}

}  // namespace

RgbImage AdapterSnapshot::picture(bool show_cursor) const {
  RgbImage image;
  const PictureSize size = pictureSize(info);
  image.width = size.width;
  image.height = size.height;
  image.rgb.assign(
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3, 0);
  if (info.graphics) {
    drawPixels(*this, image);
  } else {
    drawTextCells(*this, image);
    if (show_cursor && !cursor_hidden) {
      drawCursor(*this, image);
    }
  }
  return image;
}

}  // namespace zanfly
