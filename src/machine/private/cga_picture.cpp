// Rendering an adapter snapshot into an RGB picture: text cells through the 8x8 code page 437
// font, graphics pixels through the colour state. Reads only the snapshot.
#include <algorithm>
#include <array>
#include <cstddef>

#include "machine/cga_adapter.hpp"
#include "machine/cp437_font.hpp"

namespace zanfly {

namespace {

constexpr int kCellPixels = 8;
// The monochrome adapter's character cell is 14 scan lines high; its cursor lines are scaled
// onto the 8 lines drawn here.
constexpr int kMonochromeCellLines = 14;
constexpr int kGrey = 7;
constexpr int kBrightWhite = 15;

void putRgb(RgbImage& image, int x, int y, std::uint32_t rgb) {
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                          static_cast<std::size_t>(x)) *
                         3;
  image.rgb[at] = static_cast<std::uint8_t>(rgb >> 16);
  image.rgb[at + 1] = static_cast<std::uint8_t>(rgb >> 8);
  image.rgb[at + 2] = static_cast<std::uint8_t>(rgb);
}

struct CellColors {
  int foreground = kGrey;
  int background = 0;
};

// Colour text: bits 0-3 foreground, 4-6 background; the blink bit is drawn in its visible phase.
// Monochrome text: normal, bright, reverse video and invisible attributes in black and grey.
CellColors cellColors(AdapterKind kind, std::uint8_t attribute) {
  if (kind == AdapterKind::Color) {
    return {attribute & 15, (attribute >> 4) & 7};
  }
  const bool reverse = (attribute & 0x70) == 0x70 && (attribute & 0x07) == 0;
  if (reverse) {
    return {0, kGrey};
  }
  if ((attribute & 0x07) == 0) {
    return {0, 0};
  }
  return {(attribute & 0x08) != 0 ? kBrightWhite : kGrey, 0};
}

void drawTextCells(const AdapterSnapshot& screen, RgbImage& image) {
  const auto& font = cp437Font();
  for (int row = 0; row < screen.info.rows; ++row) {
    for (int column = 0; column < screen.info.columns; ++column) {
      const TextCell& cell =
          screen.cells[static_cast<std::size_t>(row * screen.info.columns + column)];
      const CellColors colors = cellColors(screen.kind, cell.attribute);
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
  const std::uint32_t ink = cgaColorRgb(cellColors(screen.kind, cell.attribute).foreground);
  for (int line = first; line <= last; ++line) {
    for (int dot = 0; dot < kCellPixels; ++dot) {
      putRgb(image, at.column * kCellPixels + dot, at.row * kCellPixels + line, ink);
    }
  }
}

// The colour numbers that pixel values 0 to 3 show in the current graphics mode.
std::array<int, 4> pixelColors(const AdapterSnapshot& screen) {
  if (screen.mode == 6) {
    return {0, kBrightWhite, 0, kBrightWhite};
  }
  const int bright = screen.colors.intensity ? 8 : 0;
  if (screen.colors.palette == 0) {
    return {screen.colors.backgroundColor, 2 + bright, 4 + bright, 6 + bright};
  }
  return {screen.colors.backgroundColor, 3 + bright, 5 + bright, 7 + bright};
}

void drawPixels(const AdapterSnapshot& screen, RgbImage& image) {
  std::array<std::uint32_t, 4> rgb{};
  const std::array<int, 4> colors = pixelColors(screen);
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

int AdapterSnapshot::borderColor() const {
  if (!info.graphics) {
    return colors.border & 15;
  }
  if (mode == 6) {
    return 0;
  }
  return colors.backgroundColor & 15;
}

RgbImage AdapterSnapshot::picture(bool show_cursor) const {
  RgbImage image;
  image.width = info.graphics ? info.pixel_width : info.columns * kCellPixels;
  image.height = info.graphics ? info.pixel_height : info.rows * kCellPixels;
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
