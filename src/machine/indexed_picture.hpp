// The adapter's picture as it leaves the machine: a palette index per pixel and the palette of
// the moment, each entry a CGA colour. Graphics modes index by pixel value (two entries in the
// 640x200 two-colour mode, four in the 320x200 four-colour modes); text modes by CGA colour
// number (sixteen entries, entry n being colour n). RGB is made from it only at an edge that
// needs it (a window's texture, a video, the page), through the colour model of cga_look.hpp.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "machine/cga_look.hpp"
#include "machine/rgb_image.hpp"

namespace zanfly {

struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;  // width * height, row by row from the top-left
  std::vector<CgaColor> palette;      // every index is below palette.size()

  // The CGA colour at (x, y), which must lie in the picture.
  CgaColor colorAt(int x, int y) const {
    return palette[indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)]];
  }
  // The colour at (x, y) as 0xRRGGBB.
  std::uint32_t rgbAt(int x, int y) const { return cgaColorRgb(colorAt(x, y)); }

  friend bool operator==(const IndexedPicture&, const IndexedPicture&) = default;
};

// A rectangle of a picture, in its pixels.
struct PixelBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

// A run of pixels in one row of a picture: `width` pixels from (x, y).
struct PixelSpan {
  int y = 0;
  int x = 0;
  int width = 0;
  friend bool operator==(const PixelSpan&, const PixelSpan&) = default;
};

// Replaces `out` with the runs of pixels where `now` differs from `before` (of the same size),
// row by row from the top, left to right: each run starts and ends on a changed pixel, and two
// runs of a row with fewer than `join` unchanged pixels between them are one. What a front end
// that draws every changed pixel again, and little else, must draw: a moved ring gives two short
// runs in most rows, not the box around it. Equal rows are compared a word at a time.
void changedSpans(const IndexedPicture& before, const IndexedPicture& now, int join,
                  std::vector<PixelSpan>& out);

// Which 8x8-pixel tiles of a picture (in text modes a character cell each), row by row, may
// differ from an earlier picture: every pixel that differs lies in a marked tile; a marked tile
// may hold none. What a front end that keeps its picture between frames looks at again.
class ChangedTiles {
 public:
  static constexpr int kTilePixels = 8;

  // Every tile of a grid of `rows` x `columns` (there is nothing to compare with).
  void markAll(int rows, int columns);
  // None of them, yet.
  void clear(int rows, int columns);
  // Tile (row, column), which must lie in the grid.
  void mark(int row, int column) {
    if (!all_) {
      word(row, column) |= bit(column);
      any_ = true;
    }
  }

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  bool all() const { return all_; }
  // Whether any tile is marked.
  bool any() const { return any_; }
  bool rowMarked(int row) const {
    if (all_) {
      return true;
    }
    for (std::size_t i = 0; i < words_; ++i) {
      if (bits_[static_cast<std::size_t>(row) * words_ + i] != 0) {
        return true;
      }
    }
    return false;
  }
  bool marked(int row, int column) const {
    return all_ ||
           (bits_[static_cast<std::size_t>(row) * words_ + static_cast<std::size_t>(column) / 64] &
            bit(column)) != 0;
  }
  // Calls `tile(column)` for each marked tile of tile row `row`, left to right.
  template <typename Tile>
  void forEachMarked(int row, Tile&& tile) const {
    if (all_) {
      for (int column = 0; column < columns_; ++column) {
        tile(column);
      }
      return;
    }
    for (std::size_t i = 0; i < words_; ++i) {
      for (std::uint64_t bits = bits_[static_cast<std::size_t>(row) * words_ + i]; bits != 0;
           bits &= bits - 1) {
        tile(static_cast<int>(i * 64) + std::countr_zero(bits));
      }
    }
  }
  // Calls `tile(row, column)` for each marked tile, row by row.
  template <typename Tile>
  void forEachMarkedTile(Tile&& tile) const {
    for (int row = 0; row < rows_; ++row) {
      if (rowMarked(row)) {
        forEachMarked(row, [&](int column) { tile(row, column); });
      }
    }
  }
  // Calls `run(first, end)` for each run of marked tiles [first, end) of tile row `row`, left
  // to right.
  template <typename Run>
  void forEachRun(int row, Run&& run) const {
    int first = -1;
    int end = -1;
    forEachMarked(row, [&](int column) {
      if (column != end) {
        if (first >= 0) {
          run(first, end);
        }
        first = column;
      }
      end = column + 1;
    });
    if (first >= 0) {
      run(first, end);
    }
  }
  // Marks the tiles of tile row `row` whose entry of `counts` (one a tile of the row) is
  // greater than `since`.
  void markAfter(int row, const std::uint64_t* counts, std::uint64_t since) {
    if (all_) {
      return;
    }
    for (std::size_t i = 0; i < words_; ++i) {
      const int first = static_cast<int>(i * 64);
      const int end = std::min(columns_, first + 64);
      std::uint64_t bits = 0;
      for (int column = first; column < end; ++column) {
        bits |= static_cast<std::uint64_t>(counts[column] > since) << (column - first);
      }
      bits_[static_cast<std::size_t>(row) * words_ + i] |= bits;
      any_ = any_ || bits != 0;
    }
  }
  // Whether the grid is the tiles of `picture` (its size cut into kTilePixels squares).
  bool fits(const IndexedPicture& picture) const;

 private:
  static std::uint64_t bit(int column) { return std::uint64_t{1} << (column % 64); }
  std::uint64_t& word(int row, int column) {
    return bits_[static_cast<std::size_t>(row) * words_ + static_cast<std::size_t>(column) / 64];
  }

  bool all_ = true;
  bool any_ = true;
  int rows_ = 0;
  int columns_ = 0;
  std::size_t words_ = 0;            // per tile row
  std::vector<std::uint64_t> bits_;  // rows_ * words_, bit c % 64 of word c / 64: tile c marked
};

// changedSpans() looking only at the tiles `changed` marks (everything when it marks all or does
// not fit `now`): the same runs, wherever every pixel that differs lies in a marked tile.
void changedSpans(const IndexedPicture& before, const IndexedPicture& now,
                  const ChangedTiles& changed, int join, std::vector<PixelSpan>& out);

// The smallest box on a grid of `grid_width` x `grid_height` pixels (cut at the picture's
// edge) that holds every pixel where `now` differs from `before`: what a front end must draw
// again to turn `before` into `now`. Nothing when they are the same; the whole picture when
// their sizes or palettes differ. Only the tiles `changed` marks are compared (all of them by
// default): every pixel that differs must lie in one.
std::optional<PixelBox> changedBox(const IndexedPicture& before, const IndexedPicture& now,
                                   int grid_width, int grid_height,
                                   const ChangedTiles& changed = {});

// Brings `to` to `from` by copying only the tiles `changed` marks (and the palette); all of
// `from` when it marks all, does not fit, or `to` is of another size. Keeps `to`'s storage.
void copyChangedTiles(const IndexedPicture& from, const ChangedTiles& changed, IndexedPicture& to);

// The palette as 0xRRGGBB values, entry by entry.
std::vector<std::uint32_t> paletteRgb(const IndexedPicture& picture);

// `picture` as 8-bit RGB triples.
RgbImage rgbImage(const IndexedPicture& picture);

}  // namespace zanfly
