// CgaAdapter: mode switching, colour state, cursor and the batched screen edits. The picture is
// rendered in private/cga_picture.cpp.
#include "machine/cga_adapter.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#include "machine/cp437_font.hpp"

namespace zanfly {

namespace {

std::size_t indexOf(int a, int b, int stride) {
  return static_cast<std::size_t>(a) * static_cast<std::size_t>(stride) +
         static_cast<std::size_t>(b);
}

std::atomic<std::uint64_t> g_adapters_made{0};

// For each glyph row's eight bits, its eight pixels as bytes of 0xFF (ink) or 0 in the order
// they lie in memory, leftmost (bit 7) first: a glyph row is then one 64-bit store.
static_assert(std::endian::native == std::endian::little, "pixel bytes are stored in order");
constexpr std::array<std::uint64_t, 256> kGlyphRowMasks = [] {
  std::array<std::uint64_t, 256> masks{};
  for (std::size_t bits = 0; bits < masks.size(); ++bits) {
    for (int dot = 0; dot < kCellPixels; ++dot) {
      if ((bits & (0x80U >> dot)) != 0) {
        masks[bits] |= std::uint64_t{0xFF} << (8 * dot);
      }
    }
  }
  return masks;
}();

}  // namespace

CgaAdapter::CgaAdapter(AdapterKind kind, std::optional<std::uint16_t> startup_mode,
                       CellPosition cursor, CursorShape cursor_shape)
    : kind_(kind), id_(g_adapters_made.fetch_add(1, std::memory_order_relaxed) + 1) {
  const std::uint16_t mode =
      startup_mode.value_or(kind == AdapterKind::Monochrome ? kModeMonochromeText : kModeText80);
  if (!canShow(mode)) {
    throw std::invalid_argument("the adapter cannot start in mode " + std::to_string(mode));
  }
  switchMode(mode);
  // The screen as it starts is change 0's.
  seen_cells_ = cells_;
  seen_pixels_ = pixels_;
  written_.clear(info_.rows, info_.columns);
  tile_changes_.assign(indexOf(info_.rows, 0, info_.columns), 0);
  tile_row_changes_.assign(static_cast<std::size_t>(info_.rows), 0);
  cursor_ = cursor;
  cursor_shape_ = cursor_shape;
}

bool CgaAdapter::canShow(std::uint16_t mode) const {
  return adapterShows(kind_, mode);
}

std::uint16_t CgaAdapter::mode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

AdapterModeInfo CgaAdapter::modeInfo() const {
  std::lock_guard lock(mutex_);
  return info_;
}

void CgaAdapter::switchMode(std::uint16_t mode) {
  const AdapterModeInfo next = *adapterModeInfo(mode);
  const bool same_geometry = written_.rows() > 0 && next.graphics == info_.graphics &&
                             next.rows == info_.rows && next.columns == info_.columns;
  mode_ = mode;
  info_ = *adapterModeInfo(mode);
  // The screen cleared again writes the tiles that may hold something (in text modes, all); one
  // of another geometry writes all, and the next snapshot takes the screen as new.
  const std::size_t tiles = indexOf(info_.rows, 0, info_.columns);
  if (same_geometry && info_.graphics) {
    for (int row = 0; row < info_.rows; ++row) {
      for (int column = 0; column < info_.columns; ++column) {
        const std::size_t at = indexOf(row, column, info_.columns);
        if (tile_inked_[at] != 0) {
          written_.mark(row, column);
          tile_inked_[at] = 0;
        }
      }
    }
  } else if (same_geometry) {
    written_.markAll(info_.rows, info_.columns);
  } else {
    written_.markAll(info_.rows, info_.columns);
    tile_inked_.assign(info_.graphics ? tiles : 0, 0);
  }
  if (info_.graphics) {
    cells_.clear();
    pixels_.assign(indexOf(info_.pixel_height, 0, info_.pixel_width), 0);
  } else {
    pixels_.clear();
    cells_.assign(indexOf(info_.rows, 0, info_.columns), TextCell{});
  }
  colors_ = ColorState{};
  cursor_ = CellPosition{};
  cursor_hidden_ = false;
}

void CgaAdapter::markTiles(int top, int left, int bottom, int right, bool inked) {
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      written_.mark(row, column);
    }
    if (inked && info_.graphics) {
      const auto first = static_cast<std::ptrdiff_t>(indexOf(row, left, info_.columns));
      std::fill_n(tile_inked_.begin() + first, right - left + 1, std::uint8_t{1});
    }
  }
}

void CgaAdapter::noteChangedTiles() const {
  const std::uint64_t count = changeCounter();
  if (count == seen_count_) {
    return;
  }
  if (seen_cells_.size() != cells_.size() || seen_pixels_.size() != pixels_.size() ||
      tile_changes_.size() != indexOf(info_.rows, 0, info_.columns)) {
    // Another geometry: every tile is new.
    seen_cells_ = cells_;
    seen_pixels_ = pixels_;
    tile_changes_.assign(indexOf(info_.rows, 0, info_.columns), count);
    tile_row_changes_.assign(static_cast<std::size_t>(info_.rows), count);
  } else if (written_.any()) {
    const int columns = info_.columns;
    written_.forEachMarkedTile([&](int row, int column) {
      const std::size_t tile = indexOf(row, column, columns);
      bool differs = false;
      if (info_.graphics) {
        // Its eight lines of eight pixels, a word each.
        const std::size_t first =
            indexOf(row * kCellPixels, column * kCellPixels, info_.pixel_width);
        const auto line = static_cast<std::size_t>(info_.pixel_width);
        std::uint64_t difference = 0;
        for (std::size_t y = 0; y < kCellPixels; ++y) {
          std::uint64_t now = 0;
          std::uint64_t before = 0;
          std::memcpy(&now, &pixels_[first + y * line], sizeof now);
          std::memcpy(&before, &seen_pixels_[first + y * line], sizeof before);
          difference |= now ^ before;
        }
        if (difference != 0) {
          for (std::size_t y = 0; y < kCellPixels; ++y) {
            std::memcpy(&seen_pixels_[first + y * line], &pixels_[first + y * line], kCellPixels);
          }
          differs = true;
        }
      } else if (!(cells_[tile] == seen_cells_[tile])) {
        seen_cells_[tile] = cells_[tile];
        differs = true;
      }
      if (differs) {
        tile_changes_[tile] = count;
        tile_row_changes_[static_cast<std::size_t>(row)] = count;
      }
    });
  }
  written_.clear(info_.rows, info_.columns);
  seen_count_ = count;
}

bool CgaAdapter::setMode(std::uint16_t mode) {
  if (!canShow(mode)) {
    return false;
  }
  std::lock_guard lock(mutex_);
  switchMode(mode);
  changed();
  return true;
}

ColorState CgaAdapter::colors() const {
  std::lock_guard lock(mutex_);
  return colors_;
}

void CgaAdapter::setBorder(std::uint8_t color) {
  std::lock_guard lock(mutex_);
  colors_.border = color & 15;
  changed();
}

void CgaAdapter::setBackgroundColor(std::uint8_t color) {
  std::lock_guard lock(mutex_);
  colors_.backgroundColor = color & 15;
  changed();
}

void CgaAdapter::setPalette(std::uint8_t palette) {
  std::lock_guard lock(mutex_);
  colors_.palette = palette & 1;
  changed();
}

void CgaAdapter::setIntensity(bool on) {
  std::lock_guard lock(mutex_);
  colors_.intensity = on;
  changed();
}

CellPosition CgaAdapter::cursorPosition() const {
  std::lock_guard lock(mutex_);
  return cursor_;
}

void CgaAdapter::setCursorPosition(CellPosition position) {
  std::lock_guard lock(mutex_);
  cursor_ = position;
  changed();
}

CursorShape CgaAdapter::cursorShape() const {
  std::lock_guard lock(mutex_);
  return cursor_shape_;
}

void CgaAdapter::setCursorShape(CursorShape shape) {
  std::lock_guard lock(mutex_);
  cursor_shape_ = shape;
  changed();
}

bool CgaAdapter::cursorHidden() const {
  std::lock_guard lock(mutex_);
  return cursor_hidden_;
}

void CgaAdapter::setCursorHidden(bool hidden) {
  std::lock_guard lock(mutex_);
  cursor_hidden_ = hidden;
  changed();
}

void CgaAdapter::placeCursor(CellPosition position, CursorShape shape, bool hidden) {
  std::lock_guard lock(mutex_);
  cursor_ = position;
  cursor_shape_ = shape;
  cursor_hidden_ = hidden;
  changed();
}

TextCell CgaAdapter::cell(int row, int column) const {
  std::lock_guard lock(mutex_);
  if (info_.graphics || row < 0 || row >= info_.rows || column < 0 || column >= info_.columns) {
    return TextCell{};
  }
  return cells_[indexOf(row, column, info_.columns)];
}

std::uint8_t CgaAdapter::pixel(int x, int y) const {
  std::lock_guard lock(mutex_);
  if (!info_.graphics || x < 0 || x >= info_.pixel_width || y < 0 || y >= info_.pixel_height) {
    return 0;
  }
  return pixels_[indexOf(y, x, info_.pixel_width)];
}

CgaAdapter::ChangeListenerId CgaAdapter::addChangeListener(std::function<void()> listener) {
  if (listeners_.size() >= kMaxChangeListeners) {
    throw std::length_error("the adapter has room for no more change listeners");
  }
  const ChangeListenerId id = next_listener_id_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void CgaAdapter::removeChangeListener(ChangeListenerId id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

AdapterSnapshot CgaAdapter::snapshot() const {
  AdapterSnapshot copy;
  update(copy);  // a snapshot of no adapter: everything is copied
  return copy;
}

void CgaAdapter::update(AdapterSnapshot& kept) const {
  std::lock_guard lock(mutex_);
  change_told_.store(false, std::memory_order_release);
  noteChangedTiles();
  const std::uint64_t count = changeCounter();
  const bool whole = kept.adapter != id_ || kept.mode != mode_ || kept.info != info_ ||
                     kept.change_count > count || kept.cells.size() != cells_.size() ||
                     kept.pixels.size() != pixels_.size() ||
                     kept.tile_changes.size() != tile_changes_.size() ||
                     kept.tile_row_changes.size() != tile_row_changes_.size();
  if (whole) {
    kept.cells = cells_;  // into the storage the snapshot has, where it is large enough
    kept.pixels = pixels_;
    kept.tile_changes = tile_changes_;
    kept.tile_row_changes = tile_row_changes_;
  } else if (kept.change_count != count) {
    const std::uint64_t since = kept.change_count;
    const int columns = info_.columns;
    copied_.clear(info_.rows, columns);
    for (int row = 0; row < info_.rows; ++row) {
      if (tile_row_changes_[static_cast<std::size_t>(row)] <= since) {
        continue;
      }
      kept.tile_row_changes[static_cast<std::size_t>(row)] =
          tile_row_changes_[static_cast<std::size_t>(row)];
      copied_.markAfter(row, &tile_changes_[indexOf(row, 0, columns)], since);
      // Each run of changed tiles at once.
      copied_.forEachRun(row, [&](int first_column, int end_column) {
        const std::size_t first = indexOf(row, first_column, columns);
        const auto count_of = static_cast<std::size_t>(end_column - first_column);
        std::copy_n(&tile_changes_[first], count_of, &kept.tile_changes[first]);
        if (info_.graphics) {
          for (int y = row * kCellPixels; y < (row + 1) * kCellPixels; ++y) {
            const std::size_t at = indexOf(y, first_column * kCellPixels, info_.pixel_width);
            std::memcpy(&kept.pixels[at], &pixels_[at], count_of * kCellPixels);
          }
        } else {
          std::copy_n(&cells_[first], count_of, &kept.cells[first]);
        }
      });
    }
  }
  kept.kind = kind_;
  kept.mode = mode_;
  kept.info = info_;
  kept.colors = colors_;
  kept.cursor = cursor_;
  kept.cursor_shape = cursor_shape_;
  kept.cursor_hidden = cursor_hidden_;
  kept.change_count = count;
  kept.adapter = id_;
}

// ---- Edit ----

CgaAdapter::Edit::Edit(CgaAdapter& adapter) : adapter_(adapter), lock_(adapter.mutex_) {}

CgaAdapter::Edit::~Edit() {
  if (changed_) {
    adapter_.changed();
  }
}

void CgaAdapter::Edit::setCell(int row, int column, TextCell cell) {
  const AdapterModeInfo& info = adapter_.info_;
  if (info.graphics || row < 0 || row >= info.rows || column < 0 || column >= info.columns) {
    return;
  }
  adapter_.cells_[indexOf(row, column, info.columns)] = cell;
  adapter_.markTiles(row, column, row, column, false);
  changed_ = true;
}

TextCell CgaAdapter::Edit::cell(int row, int column) const {
  const AdapterModeInfo& info = adapter_.info_;
  if (info.graphics || row < 0 || row >= info.rows || column < 0 || column >= info.columns) {
    return TextCell{};
  }
  return adapter_.cells_[indexOf(row, column, info.columns)];
}

void CgaAdapter::Edit::fillCells(TextCell cell) {
  std::fill(adapter_.cells_.begin(), adapter_.cells_.end(), cell);
  if (!adapter_.info_.graphics) {
    adapter_.markTiles(0, 0, adapter_.info_.rows - 1, adapter_.info_.columns - 1, false);
  }
  changed_ = true;
}

void CgaAdapter::Edit::setPixel(int x, int y, std::uint8_t value) {
  const AdapterModeInfo& info = adapter_.info_;
  if (x < 0 || x >= info.pixel_width || y < 0 || y >= info.pixel_height) {
    return;
  }
  const std::uint8_t masked = value & info.pixel_mask;
  adapter_.pixels_[indexOf(y, x, info.pixel_width)] = masked;
  // Marked here rather than through markTiles: the circles are drawn a pixel at a time.
  const int row = y / kCellPixels;
  const int column = x / kCellPixels;
  adapter_.written_.mark(row, column);
  if (masked != 0) {
    adapter_.tile_inked_[indexOf(row, column, info.columns)] = 1;
  }
  changed_ = true;
}

std::uint8_t CgaAdapter::Edit::pixel(int x, int y) const {
  const AdapterModeInfo& info = adapter_.info_;
  if (x < 0 || x >= info.pixel_width || y < 0 || y >= info.pixel_height) {
    return 0;
  }
  return adapter_.pixels_[indexOf(y, x, info.pixel_width)];
}

void CgaAdapter::Edit::fillPixels(int left, int top, int right, int bottom, std::uint8_t value) {
  const AdapterModeInfo& info = adapter_.info_;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, info.pixel_width - 1);
  bottom = std::min(bottom, info.pixel_height - 1);
  if (left > right || top > bottom) {
    return;
  }
  const std::uint8_t masked = value & info.pixel_mask;
  for (int y = top; y <= bottom; ++y) {
    auto row =
        adapter_.pixels_.begin() + static_cast<std::ptrdiff_t>(indexOf(y, 0, info.pixel_width));
    std::fill(row + left, row + right + 1, masked);
  }
  adapter_.markTiles(top / kCellPixels, left / kCellPixels, bottom / kCellPixels,
                     right / kCellPixels, masked != 0);
  changed_ = true;
}

void CgaAdapter::Edit::drawGlyph(int row, int column, std::uint8_t character, std::uint8_t color) {
  const AdapterModeInfo& info = adapter_.info_;
  if (!info.graphics || row < 0 || row >= info.rows || column < 0 || column >= info.columns) {
    return;
  }
  const Glyph& glyph = cp437Font()[character];
  const std::uint64_t ink =
      std::uint64_t{static_cast<std::uint8_t>(color & info.pixel_mask)} * 0x0101010101010101U;
  std::uint64_t difference = 0;
  for (int line = 0; line < kCellPixels; ++line) {
    const int y = row * kCellPixels + line;
    if (y >= info.pixel_height) {
      break;
    }
    const std::uint64_t dots = kGlyphRowMasks[glyph[static_cast<std::size_t>(line)]] & ink;
    std::uint8_t* at = &adapter_.pixels_[indexOf(y, column * kCellPixels, info.pixel_width)];
    std::uint64_t before = 0;
    std::memcpy(&before, at, sizeof before);
    difference |= before ^ dots;
    std::memcpy(at, &dots, sizeof dots);
  }
  // A glyph drawn again over itself (the alarm's warning at every pass) changes no tile: the
  // tile is not marked, and the changes are not looked for in it.
  if (difference != 0) {
    adapter_.markTiles(row, column, row, column, ink != 0);
  }
  changed_ = true;
}

void CgaAdapter::Edit::scrollRowsUp(int top, int bottom, std::uint8_t blank_attribute) {
  const AdapterModeInfo& info = adapter_.info_;
  top = std::max(top, 0);
  bottom = std::min(bottom, info.rows - 1);
  if (top > bottom) {
    return;
  }
  if (info.graphics) {
    // One text row is a band of eight pixel rows; the bands are contiguous in the plane.
    const std::size_t band = indexOf(kCellPixels, 0, info.pixel_width);
    auto first = adapter_.pixels_.begin() +
                 static_cast<std::ptrdiff_t>(band * static_cast<std::size_t>(top));
    auto last = adapter_.pixels_.begin() +
                static_cast<std::ptrdiff_t>(band * static_cast<std::size_t>(bottom + 1));
    std::copy(first + static_cast<std::ptrdiff_t>(band), last, first);
    std::fill(last - static_cast<std::ptrdiff_t>(band), last, std::uint8_t{0});
    // Each row's tiles hold what the row below held; the last row holds nothing.
    const auto columns = static_cast<std::ptrdiff_t>(info.columns);
    auto inked = adapter_.tile_inked_.begin() + top * columns;
    std::copy(inked + columns, inked + (bottom - top + 1) * columns, inked);
    std::fill(inked + (bottom - top) * columns, inked + (bottom - top + 1) * columns,
              std::uint8_t{0});
  } else {
    const std::size_t width = static_cast<std::size_t>(info.columns);
    auto first = adapter_.cells_.begin() +
                 static_cast<std::ptrdiff_t>(width * static_cast<std::size_t>(top));
    auto last = adapter_.cells_.begin() +
                static_cast<std::ptrdiff_t>(width * static_cast<std::size_t>(bottom + 1));
    std::copy(first + static_cast<std::ptrdiff_t>(width), last, first);
    std::fill(last - static_cast<std::ptrdiff_t>(width), last, TextCell{0x20, blank_attribute});
  }
  adapter_.markTiles(top, 0, bottom, info.columns - 1, false);
  changed_ = true;
}

}  // namespace zanfly
