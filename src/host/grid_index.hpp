// Places in the grids the front ends keep row by row (cells, pixels, RGB bytes) as indices. The
// front ends count rows, columns and sizes as int, as the adapter's snapshot does; none of those
// is ever negative, and these turn them into indices with that precondition stated and, in
// debug builds, checked.
#pragma once

#include <cassert>
#include <cstddef>

namespace zanfly {

// A row, column, size or count as an index; `value` is never negative.
constexpr std::size_t gridIndex(int value) {
  assert(value >= 0);
  return static_cast<std::size_t>(value);
}

// The place of (`row`, `column`) in a grid `width` wide kept row by row; none is negative.
constexpr std::size_t gridIndex(int row, int column, int width) {
  return gridIndex(row) * gridIndex(width) + gridIndex(column);
}

// The number of places in a grid `height` rows by `width` columns; neither is negative.
constexpr std::size_t gridSize(int height, int width) {
  return gridIndex(height) * gridIndex(width);
}

}  // namespace zanfly
