// The CGA-class adapter's modes: their numbers in the standard PC numbering, named, and the
// geometry of each (text grid, pixel plane, the values a pixel can take), and which adapter kind
// can show which mode. Pure data; the one place that knows what each mode number means.
#pragma once

#include <cstdint>
#include <optional>

namespace zanfly {

// A colour adapter shows modes 0 to 6; a monochrome-only adapter shows only mode 7.
enum class AdapterKind { Color, Monochrome };

// An adapter mode number (0 to 7).
using AdapterMode = std::uint16_t;

// The grey modes are their colour twins with the colour burst off: on an RGB monitor text looks
// the same, and the 320x200 picture of mode 5 takes a palette of its own (see cga_look.hpp).
inline constexpr AdapterMode kModeText40Mono = 0;       // 40x25 text, grey
inline constexpr AdapterMode kModeText40 = 1;           // 40x25 text, colour
inline constexpr AdapterMode kModeText80Mono = 2;       // 80x25 text, grey
inline constexpr AdapterMode kModeText80 = 3;           // 80x25 text, colour
inline constexpr AdapterMode kModeGraphics320 = 4;      // 320x200, four colours
inline constexpr AdapterMode kModeGraphics320Mono = 5;  // 320x200, four colours, no burst
inline constexpr AdapterMode kModeGraphics640 = 6;      // 640x200, two colours
inline constexpr AdapterMode kModeMonochromeText = 7;   // 80x25 text, monochrome adapter

// Pixels per side of a character cell as the adapter draws it (8x8 glyphs).
inline constexpr int kCellPixels = 8;

// Geometry of one adapter mode.
struct AdapterModeInfo {
  bool graphics = false;
  int columns = 80;
  int rows = 25;
  int pixel_width = 0;  // 0 in text modes
  int pixel_height = 0;
  std::uint8_t pixel_mask = 0;  // pixel values are ANDed with this: 3 in modes 4 and 5, 1 in 6

  friend bool operator==(const AdapterModeInfo&, const AdapterModeInfo&) = default;
};

// The geometry of adapter mode `mode` (0 to 7); empty for any other number.
constexpr std::optional<AdapterModeInfo> adapterModeInfo(AdapterMode mode) {
  switch (mode) {
    case kModeText40Mono:
    case kModeText40: return AdapterModeInfo{false, 40, 25, 0, 0, 0};
    case kModeText80Mono:
    case kModeText80:
    case kModeMonochromeText: return AdapterModeInfo{false, 80, 25, 0, 0, 0};
    case kModeGraphics320:
    case kModeGraphics320Mono: return AdapterModeInfo{true, 40, 25, 320, 200, 3};
    case kModeGraphics640: return AdapterModeInfo{true, 80, 25, 640, 200, 1};
    default: return std::nullopt;
  }
}

// Whether an adapter of `kind` can show `mode`.
constexpr bool adapterShows(AdapterKind kind, AdapterMode mode) {
  return kind == AdapterKind::Monochrome ? mode == kModeMonochromeText : mode <= kModeGraphics640;
}

// The size in pixels of the picture a mode shows: its pixel plane in graphics modes, its grid of
// 8x8 cells in text modes (640x200 for 80 columns, 320x200 for 40).
struct PictureSize {
  int width = 0;
  int height = 0;

  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

constexpr PictureSize pictureSize(const AdapterModeInfo& info) {
  if (info.graphics) {
    return {info.pixel_width, info.pixel_height};
  }
  return {info.columns * kCellPixels, info.rows * kCellPixels};
}

}  // namespace zanfly
