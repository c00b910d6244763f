// CgaAdapter: mode switching, colour state, cursor and the batched screen edits. The picture is
// rendered in private/cga_picture.cpp.
#include "machine/cga_adapter.hpp"

#include <algorithm>
#include <array>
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
    : kind_(kind) {
  const std::uint16_t mode =
      startup_mode.value_or(kind == AdapterKind::Monochrome ? kModeMonochromeText : kModeText80);
  if (!canShow(mode)) {
    throw std::invalid_argument("the adapter cannot start in mode " + std::to_string(mode));
  }
  switchMode(mode);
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
  mode_ = mode;
  info_ = *adapterModeInfo(mode);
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
  std::lock_guard lock(mutex_);
  // Before the copy: a change after it is told again.
  change_told_.store(false, std::memory_order_release);
  AdapterSnapshot copy;
  copy.kind = kind_;
  copy.mode = mode_;
  copy.info = info_;
  copy.cells = cells_;
  copy.pixels = pixels_;
  copy.colors = colors_;
  copy.cursor = cursor_;
  copy.cursor_shape = cursor_shape_;
  copy.cursor_hidden = cursor_hidden_;
  copy.change_count = changeCounter();
  return copy;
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
  changed_ = true;
}

void CgaAdapter::Edit::setPixel(int x, int y, std::uint8_t value) {
  const AdapterModeInfo& info = adapter_.info_;
  if (x < 0 || x >= info.pixel_width || y < 0 || y >= info.pixel_height) {
    return;
  }
  adapter_.pixels_[indexOf(y, x, info.pixel_width)] = value & info.pixel_mask;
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
  for (int line = 0; line < kCellPixels; ++line) {
    const int y = row * kCellPixels + line;
    if (y >= info.pixel_height) {
      break;
    }
    const std::uint64_t dots = kGlyphRowMasks[glyph[static_cast<std::size_t>(line)]] & ink;
    std::memcpy(&adapter_.pixels_[indexOf(y, column * kCellPixels, info.pixel_width)], &dots,
                sizeof dots);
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
  } else {
    const std::size_t width = static_cast<std::size_t>(info.columns);
    auto first = adapter_.cells_.begin() +
                 static_cast<std::ptrdiff_t>(width * static_cast<std::size_t>(top));
    auto last = adapter_.cells_.begin() +
                static_cast<std::ptrdiff_t>(width * static_cast<std::size_t>(bottom + 1));
    std::copy(first + static_cast<std::ptrdiff_t>(width), last, first);
    std::fill(last - static_cast<std::ptrdiff_t>(width), last, TextCell{0x20, blank_attribute});
  }
  changed_ = true;
}

}  // namespace zanfly
