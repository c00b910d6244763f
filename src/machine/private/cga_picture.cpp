// Rendering an adapter snapshot into its indexed picture: text cells through the 8x8 code page
// 437 font in the CGA colours of their attributes, graphics pixels as their values under the
// palette of the colour state (cga_look.hpp). Reads only the snapshot.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "machine/cga_adapter.hpp"
#include "machine/cp437_font.hpp"

namespace zanfly {

namespace {

// The monochrome adapter's character cell is 14 scan lines high; its cursor lines are scaled
// onto the 8 lines drawn here.
constexpr int kMonochromeCellLines = 14;

constexpr int kCgaColors = 16;

void putIndex(IndexedPicture& image, int x, int y, CgaColor color) {
  image.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                static_cast<std::size_t>(x)] = color;
}

void drawTextCells(const AdapterSnapshot& screen, IndexedPicture& image) {
  const auto& font = cp437Font();
  for (int row = 0; row < screen.info.rows; ++row) {
    for (int column = 0; column < screen.info.columns; ++column) {
      const TextCell& cell =
          screen.cells[static_cast<std::size_t>(row * screen.info.columns + column)];
      const AttributeColors colors = screen.attributeColors(cell.attribute);
      const CgaColor ink = colors.foreground;
      const CgaColor paper = colors.background;
      const Glyph& glyph = font[cell.character];
      for (int line = 0; line < kCellPixels; ++line) {
        const std::uint8_t bits = glyph[static_cast<std::size_t>(line)];
        for (int dot = 0; dot < kCellPixels; ++dot) {
          putIndex(image, column * kCellPixels + dot, row * kCellPixels + line,
                   (bits & (0x80 >> dot)) != 0 ? ink : paper);
        }
      }
    }
  }
}

void drawCursor(const AdapterSnapshot& screen, IndexedPicture& image) {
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
  const CgaColor ink = screen.attributeColors(cell.attribute).foreground;
  for (int line = first; line <= last; ++line) {
    for (int dot = 0; dot < kCellPixels; ++dot) {
      putIndex(image, at.column * kCellPixels + dot, at.row * kCellPixels + line, ink);
    }
  }
}

// Each pixel's index is its value; the palette holds the colour of each value the mode has.
void drawPixels(const AdapterSnapshot& screen, IndexedPicture& image) {
  const std::array<CgaColor, 4> colors = pixelColors(screen.mode, screen.colors);
  const std::size_t entries = static_cast<std::size_t>(screen.info.pixel_mask) + 1;
  image.palette.assign(colors.begin(), colors.begin() + static_cast<std::ptrdiff_t>(entries));
  // Eight pixels at a time (this runs for every frame a front end shows).
  const std::uint8_t mask = screen.info.pixel_mask;
  const std::uint64_t masks = std::uint64_t{mask} * 0x0101010101010101U;
  const std::size_t count = std::min(screen.pixels.size(), image.indices.size());
  const std::uint8_t* from = screen.pixels.data();
  std::uint8_t* to = image.indices.data();
  std::size_t at = 0;
  for (; at + sizeof masks <= count; at += sizeof masks) {
    std::uint64_t eight = 0;
    std::memcpy(&eight, from + at, sizeof eight);
    eight &= masks;
    std::memcpy(to + at, &eight, sizeof eight);
  }
  for (; at < count; ++at) {
    to[at] = static_cast<std::uint8_t>(from[at] & mask);
  }
}

}  // namespace

IndexedPicture AdapterSnapshot::picture(bool show_cursor) const {
  IndexedPicture image;
  const PictureSize size = pictureSize(info);
  image.width = size.width;
  image.height = size.height;
  image.indices.assign(
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 0);
  if (info.graphics) {
    drawPixels(*this, image);
  } else {
    image.palette.resize(kCgaColors);
    for (int color = 0; color < kCgaColors; ++color) {
      image.palette[static_cast<std::size_t>(color)] = static_cast<CgaColor>(color);
    }
    drawTextCells(*this, image);
    if (show_cursor && !cursor_hidden) {
      drawCursor(*this, image);
    }
  }
  return image;
}

}  // namespace zanfly
