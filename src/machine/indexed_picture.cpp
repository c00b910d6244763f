// The picture's colours as RGB, for the edges that need them.
#include "machine/indexed_picture.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zanfly {

std::vector<std::uint32_t> paletteRgb(const IndexedPicture& picture) {
  std::vector<std::uint32_t> rgb;
  rgb.reserve(picture.palette.size());
  for (const CgaColor color : picture.palette) {
    rgb.push_back(cgaColorRgb(color));
  }
  return rgb;
}

RgbImage rgbImage(const IndexedPicture& picture) {
  const std::vector<std::uint32_t> palette = paletteRgb(picture);
  RgbImage image;
  image.width = picture.width;
  image.height = picture.height;
  image.rgb.resize(picture.indices.size() * 3);
  std::size_t at = 0;
  for (const std::uint8_t index : picture.indices) {
    const std::uint32_t rgb = palette[index];
    image.rgb[at] = static_cast<std::uint8_t>(rgb >> 16);
    image.rgb[at + 1] = static_cast<std::uint8_t>(rgb >> 8);
    image.rgb[at + 2] = static_cast<std::uint8_t>(rgb);
    at += 3;
  }
  return image;
}

namespace {

// The runs of one row of changed pixels, told from left to right: a changed pixel fewer than
// `gap` unchanged ones after the run at hand joins it.
class RowRuns {
 public:
  RowRuns(int y, std::size_t gap, std::vector<PixelSpan>& out) : y_(y), gap_(gap), out_(out) {}
  void changed(std::size_t x) {
    if (end_ != 0 && x - end_ < gap_) {
      end_ = x + 1;
      return;
    }
    finish();
    start_ = x;
    end_ = x + 1;
  }
  // Pixels [x, x + count) of `row` against those of `old`, eight at a time: only words that
  // differ are looked at pixel by pixel.
  void compare(const std::uint8_t* row, const std::uint8_t* old, std::size_t x, std::size_t count) {
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    const std::size_t stop = x + count;
    for (; x + kWord <= stop; x += kWord) {
      std::uint64_t a = 0;
      std::uint64_t b = 0;
      std::memcpy(&a, row + x, kWord);
      std::memcpy(&b, old + x, kWord);
      if (a == b) {
        continue;
      }
      if constexpr (std::endian::native == std::endian::little) {
        // Bit 7 of each byte that differs, the first pixel in the lowest byte.
        constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FU;
        const std::uint64_t difference = a ^ b;
        for (std::uint64_t differs = (((difference & kLow7) + kLow7) | difference) & ~kLow7;
             differs != 0; differs &= differs - 1) {
          changed(x + static_cast<std::size_t>(std::countr_zero(differs) / 8));
        }
      } else {
        for (std::size_t i = x; i < x + kWord; ++i) {
          if (row[i] != old[i]) {
            changed(i);
          }
        }
      }
    }
    for (; x < stop; ++x) {
      if (row[x] != old[x]) {
        changed(x);
      }
    }
  }
  // The run at hand, if any, goes out.
  void finish() {
    if (end_ != 0) {
      out_.push_back({y_, static_cast<int>(start_), static_cast<int>(end_ - start_)});
      end_ = 0;
    }
  }

 private:
  int y_;
  std::size_t gap_;
  std::vector<PixelSpan>& out_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;  // one past the last changed pixel of the run at hand; 0: none yet
};

}  // namespace

void ChangedTiles::markAll(int rows, int columns) {
  all_ = true;
  any_ = rows > 0 && columns > 0;
  rows_ = rows;
  columns_ = columns;
}

void ChangedTiles::clear(int rows, int columns) {
  all_ = false;
  any_ = false;
  rows_ = std::max(rows, 0);
  columns_ = std::max(columns, 0);
  words_ = (static_cast<std::size_t>(columns_) + 63) / 64;
  bits_.assign(static_cast<std::size_t>(rows_) * words_, 0);
}

bool ChangedTiles::fits(const IndexedPicture& picture) const {
  return rows_ == (picture.height + kTilePixels - 1) / kTilePixels &&
         columns_ == (picture.width + kTilePixels - 1) / kTilePixels;
}

void changedSpans(const IndexedPicture& before, const IndexedPicture& now, int join,
                  std::vector<PixelSpan>& out) {
  out.clear();
  if (before.width != now.width || before.height != now.height) {
    return;
  }
  const auto width = static_cast<std::size_t>(now.width);
  const std::size_t gap = static_cast<std::size_t>(std::max(join, 1));
  for (int y = 0; y < now.height; ++y) {
    const std::uint8_t* row = &now.indices[static_cast<std::size_t>(y) * width];
    const std::uint8_t* old = &before.indices[static_cast<std::size_t>(y) * width];
    if (std::memcmp(row, old, width) == 0) {
      continue;
    }
    RowRuns runs(y, gap, out);
    runs.compare(row, old, 0, width);
    runs.finish();
  }
}

void changedSpans(const IndexedPicture& before, const IndexedPicture& now,
                  const ChangedTiles& changed, int join, std::vector<PixelSpan>& out) {
  if (changed.all() || !changed.fits(now)) {
    changedSpans(before, now, join, out);
    return;
  }
  out.clear();
  if (before.width != now.width || before.height != now.height || !changed.any()) {
    return;
  }
  const auto width = static_cast<std::size_t>(now.width);
  const std::size_t gap = static_cast<std::size_t>(std::max(join, 1));
  constexpr int kTile = ChangedTiles::kTilePixels;
  for (int tile_row = 0; tile_row < changed.rows(); ++tile_row) {
    if (!changed.rowMarked(tile_row)) {
      continue;
    }
    const int last_y = std::min(now.height, (tile_row + 1) * kTile);
    for (int y = tile_row * kTile; y < last_y; ++y) {
      const std::uint8_t* row = &now.indices[static_cast<std::size_t>(y) * width];
      const std::uint8_t* old = &before.indices[static_cast<std::size_t>(y) * width];
      // The unmarked tiles between two marked ones hold no changed pixel: the runs come out as
      // the whole row's would.
      RowRuns runs(y, gap, out);
      changed.forEachRun(tile_row, [&](int first, int end) {
        const auto x = static_cast<std::size_t>(first * kTile);
        runs.compare(row, old, x, std::min(static_cast<std::size_t>(end * kTile), width) - x);
      });
      runs.finish();
    }
  }
}

std::optional<PixelBox> changedBox(const IndexedPicture& before, const IndexedPicture& now,
                                   int grid_width, int grid_height, const ChangedTiles& changed) {
  if (before.width != now.width || before.height != now.height || before.palette != now.palette) {
    return PixelBox{0, 0, now.width, now.height};
  }
  std::vector<PixelSpan> spans;  // one a row: runs join across the whole width
  changedSpans(before, now, changed, std::max(now.width, 1), spans);
  if (spans.empty()) {
    return std::nullopt;
  }
  int left = now.width;
  int right = -1;
  for (const PixelSpan& span : spans) {
    left = std::min(left, span.x);
    right = std::max(right, span.x + span.width - 1);
  }
  grid_width = std::max(grid_width, 1);
  grid_height = std::max(grid_height, 1);
  PixelBox box;
  box.x = left / grid_width * grid_width;
  box.y = spans.front().y / grid_height * grid_height;
  box.width = std::min(now.width, (right / grid_width + 1) * grid_width) - box.x;
  box.height = std::min(now.height, (spans.back().y / grid_height + 1) * grid_height) - box.y;
  return box;
}

void copyChangedTiles(const IndexedPicture& from, const ChangedTiles& changed, IndexedPicture& to) {
  if (changed.all() || !changed.fits(from) || to.width != from.width || to.height != from.height ||
      to.indices.size() != from.indices.size()) {
    to = from;
    return;
  }
  to.palette = from.palette;
  const auto width = static_cast<std::size_t>(from.width);
  constexpr int kTile = ChangedTiles::kTilePixels;
  for (int tile_row = 0; tile_row < changed.rows(); ++tile_row) {
    if (!changed.rowMarked(tile_row)) {
      continue;
    }
    const int last_y = std::min(from.height, (tile_row + 1) * kTile);
    changed.forEachRun(tile_row, [&](int first, int end) {
      // A run of marked tiles, copied line by line.
      const auto x = static_cast<std::size_t>(first * kTile);
      const std::size_t count = std::min(static_cast<std::size_t>(end * kTile), width) - x;
      for (int y = tile_row * kTile; y < last_y; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * width + x;
        std::memcpy(&to.indices[at], &from.indices[at], count);
      }
    });
  }
}

}  // namespace zanfly
