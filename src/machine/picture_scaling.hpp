// The one scaling of the adapter's picture, for every front end, the recording's video and the
// benchmarks: nearest neighbour, every target pixel one source pixel, never blurred or blended.
// At the monitor's default sizes 640 or 320 columns widen by a whole factor and the 200 rows are
// each repeated two or three times. Two samplings, each for a reason (Sampling). Pure
// arithmetic; header only, so that the video module, which links nothing of zanfly, uses the
// same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/indexed_picture.hpp"

namespace zanfly {

enum class Sampling {
  // Target pixel i shows source pixel i * source / target: the pictures zanfly scales itself
  // (the terminal's pixel frames, the video), whose bytes stay the same from version to version.
  kTopLeft,
  // Target pixel i shows the source pixel under its centre, (2i + 1) * source / (2 target): what
  // a renderer's nearest-neighbour texture scaling shows (the window's picture).
  kPixelCentres,
};

// The source index that target index `i` shows when `source` pixels map onto `target` ones.
constexpr int scaledSourceIndex(int i, int source, int target,
                                Sampling sampling = Sampling::kTopLeft) {
  const std::int64_t index =
      sampling == Sampling::kTopLeft
          ? static_cast<std::int64_t>(i) * source / target
          : (2 * static_cast<std::int64_t>(i) + 1) * source / (2 * std::int64_t{target});
  return static_cast<int>(index < source ? index : source - 1);
}

// Scales the `source_width` x `source_height` plane `source` (row by row) into the `width` x
// `height` plane `target`, whose rows start `target_stride` elements apart, each target
// element being `convert(source element)`. Rows that repeat are copied whole. Nothing is
// written when either size is empty.
template <typename Source, typename Target, typename Convert>
void scalePlane(const Source* source, int source_width, int source_height, Target* target,
                int width, int height, std::ptrdiff_t target_stride, Convert convert,
                Sampling sampling = Sampling::kTopLeft) {
  if (source_width <= 0 || source_height <= 0 || width <= 0 || height <= 0) {
    return;
  }
  std::vector<std::size_t> column_of(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    column_of[static_cast<std::size_t>(x)] =
        static_cast<std::size_t>(scaledSourceIndex(x, source_width, width, sampling));
  }
  const auto row_length = static_cast<std::size_t>(width);
  int previous_source_row = -1;
  Target* previous_row = nullptr;
  for (int y = 0; y < height; ++y) {
    Target* row = target + static_cast<std::ptrdiff_t>(y) * target_stride;
    const int source_row = scaledSourceIndex(y, source_height, height, sampling);
    if (source_row == previous_source_row) {
      std::memcpy(row, previous_row, row_length * sizeof(Target));
      continue;
    }
    previous_source_row = source_row;
    previous_row = row;
    const Source* from =
        source + static_cast<std::size_t>(source_row) * static_cast<std::size_t>(source_width);
    for (std::size_t x = 0; x < row_length; ++x) {
      row[x] = convert(from[column_of[x]]);
    }
  }
}

// `picture` scaled to `width` x `height` (each at least 1, sampled kTopLeft), under the same
// palette.
inline IndexedPicture scaledPicture(const IndexedPicture& picture, int width, int height) {
  IndexedPicture out;
  out.width = width < 1 ? 1 : width;
  out.height = height < 1 ? 1 : height;
  out.palette = picture.palette;
  out.indices.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
  if (out.palette.empty()) {
    out.palette.push_back(kCgaBlack);
  }
  scalePlane(picture.indices.data(), picture.width, picture.height, out.indices.data(), out.width,
             out.height, out.width, [](std::uint8_t index) { return index; });
  return out;
}

// The picture stretched to the monitor's 4:3 screen at scale 1 (640x480), which is what a CGA
// monitor shows for both 640x200 and 320x200 modes, on square pixels.
inline IndexedPicture monitorPicture(const IndexedPicture& picture) {
  return scaledPicture(picture, kMonitorWidth, kMonitorHeight);
}

}  // namespace zanfly
