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

void drawTextCell(const AdapterSnapshot& screen, IndexedPicture& image, int row, int column) {
  const TextCell& cell = screen.cells[static_cast<std::size_t>(row * screen.info.columns + column)];
  const AttributeColors colors = screen.attributeColors(cell.attribute);
  const CgaColor ink = colors.foreground;
  const CgaColor paper = colors.background;
  const Glyph& glyph = cp437Font()[cell.character];
  for (int line = 0; line < kCellPixels; ++line) {
    const std::uint8_t bits = glyph[static_cast<std::size_t>(line)];
    for (int dot = 0; dot < kCellPixels; ++dot) {
      putIndex(image, column * kCellPixels + dot, row * kCellPixels + line,
               (bits & (0x80 >> dot)) != 0 ? ink : paper);
    }
  }
}

void drawTextCells(const AdapterSnapshot& screen, IndexedPicture& image) {
  for (int row = 0; row < screen.info.rows; ++row) {
    for (int column = 0; column < screen.info.columns; ++column) {
      drawTextCell(screen, image, row, column);
    }
  }
}

// Where picture(show_cursor) shows the cursor.
KeptPicture::Cursor cursorOf(const AdapterSnapshot& screen, bool show_cursor) {
  KeptPicture::Cursor cursor;
  const CellPosition at = screen.cursor;
  if (!show_cursor || screen.cursor_hidden || screen.info.graphics || at.row < 0 ||
      at.row >= screen.info.rows || at.column < 0 || at.column >= screen.info.columns) {
    return cursor;
  }
  int first = screen.cursor_shape.first_line;
  int last = screen.cursor_shape.last_line;
  if (screen.kind == AdapterKind::Monochrome) {
    first = first * kCellPixels / kMonochromeCellLines;
    last = last * kCellPixels / kMonochromeCellLines;
  }
  cursor.drawn = true;
  cursor.at = at;
  cursor.first_line = first;
  cursor.last_line = std::min(last, kCellPixels - 1);
  return cursor;
}

void drawCursor(const AdapterSnapshot& screen, const KeptPicture::Cursor& cursor,
                IndexedPicture& image) {
  if (!cursor.drawn) {
    return;
  }
  const CellPosition at = cursor.at;
  const TextCell& cell =
      screen.cells[static_cast<std::size_t>(at.row * screen.info.columns + at.column)];
  const CgaColor ink = screen.attributeColors(cell.attribute).foreground;
  for (int line = cursor.first_line; line <= cursor.last_line; ++line) {
    for (int dot = 0; dot < kCellPixels; ++dot) {
      putIndex(image, at.column * kCellPixels + dot, at.row * kCellPixels + line, ink);
    }
  }
}

// The palette of graphics mode pixels: the colour of each value the mode has.
void setPixelPalette(const AdapterSnapshot& screen, IndexedPicture& image) {
  const std::array<CgaColor, 4> colors = pixelColors(screen.mode, screen.colors);
  const std::size_t entries = static_cast<std::size_t>(screen.info.pixel_mask) + 1;
  image.palette.assign(colors.begin(), colors.begin() + static_cast<std::ptrdiff_t>(entries));
}

// Text modes index by CGA colour number.
void setTextPalette(IndexedPicture& image) {
  image.palette.resize(kCgaColors);
  for (int color = 0; color < kCgaColors; ++color) {
    image.palette[static_cast<std::size_t>(color)] = static_cast<CgaColor>(color);
  }
}

// Each pixel's index is its value; the palette holds the colour of each value the mode has.
void drawPixels(const AdapterSnapshot& screen, IndexedPicture& image) {
  setPixelPalette(screen, image);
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

// The pixels of tile (row, column), a tile being a cell's 8x8 of a plane whose lines are a
// whole number of tiles wide.
void drawPixelTile(const AdapterSnapshot& screen, IndexedPicture& image, int row, int column) {
  const std::uint64_t masks = std::uint64_t{screen.info.pixel_mask} * 0x0101010101010101U;
  const auto width = static_cast<std::size_t>(image.width);
  for (int line = 0; line < kCellPixels; ++line) {
    const std::size_t at = static_cast<std::size_t>(row * kCellPixels + line) * width +
                           static_cast<std::size_t>(column * kCellPixels);
    std::uint64_t eight = 0;
    std::memcpy(&eight, screen.pixels.data() + at, sizeof eight);
    eight &= masks;
    std::memcpy(image.indices.data() + at, &eight, sizeof eight);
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
    setTextPalette(image);
    drawTextCells(*this, image);
    drawCursor(*this, cursorOf(*this, show_cursor), image);
  }
  return image;
}

void AdapterSnapshot::changedTilesSince(std::uint64_t adapter_id, std::uint64_t since,
                                        ChangedTiles& out) const {
  const int rows = info.rows;
  const int columns = info.columns;
  const std::size_t tiles = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  if (adapter == 0 || adapter_id != adapter || since > change_count ||
      tile_changes.size() != tiles || tile_row_changes.size() != static_cast<std::size_t>(rows)) {
    out.markAll(rows, columns);
    return;
  }
  out.clear(rows, columns);
  for (int row = 0; row < rows; ++row) {
    if (tile_row_changes[static_cast<std::size_t>(row)] <= since) {
      continue;
    }
    out.markAfter(row, &tile_changes[static_cast<std::size_t>(row * columns)], since);
  }
}

void KeptPicture::update(const AdapterSnapshot& snapshot, bool show_cursor) {
  const PictureSize size = pictureSize(snapshot.info);
  const Cursor cursor = cursorOf(snapshot, show_cursor);
  const auto count = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
  const bool plane_whole =
      snapshot.info.graphics
          ? snapshot.pixels.size() == count
          : snapshot.cells.size() == static_cast<std::size_t>(snapshot.info.rows) *
                                         static_cast<std::size_t>(snapshot.info.columns);
  if (adapter_ == 0 || picture_.width != size.width || picture_.height != size.height ||
      picture_.indices.size() != count || !plane_whole ||
      size.width != snapshot.info.columns * kCellPixels ||
      size.height != snapshot.info.rows * kCellPixels) {
    changed_.markAll(snapshot.info.rows, snapshot.info.columns);
  } else {
    snapshot.changedTilesSince(adapter_, change_count_, changed_);
  }
  if (!changed_.all() && cursor != cursor_) {
    // The cells the cursor left and came to.
    for (const Cursor& at : {cursor_, cursor}) {
      if (at.drawn) {
        changed_.mark(at.at.row, at.at.column);
      }
    }
  }
  if (changed_.all()) {
    picture_.width = size.width;
    picture_.height = size.height;
    picture_.indices.assign(count, 0);
    if (snapshot.info.graphics) {
      drawPixels(snapshot, picture_);
    } else {
      setTextPalette(picture_);
      drawTextCells(snapshot, picture_);
      drawCursor(snapshot, cursor, picture_);
    }
  } else if (snapshot.info.graphics) {
    setPixelPalette(snapshot, picture_);
    changed_.forEachMarkedTile(
        [&](int row, int column) { drawPixelTile(snapshot, picture_, row, column); });
  } else {
    setTextPalette(picture_);
    changed_.forEachMarkedTile(
        [&](int row, int column) { drawTextCell(snapshot, picture_, row, column); });
    if (cursor.drawn && changed_.marked(cursor.at.row, cursor.at.column)) {
      drawCursor(snapshot, cursor, picture_);
    }
  }
  adapter_ = snapshot.adapter;
  change_count_ = snapshot.change_count;
  cursor_ = cursor;
}

}  // namespace zanfly
