// DisplayState: the record that every display service reads and writes, with the values each
// adapter mode (named in machine/cga_modes.hpp) brings. Plain data; the services are in
// display_services.
#pragma once

#include <bit>
#include <cstdint>

#include "machine/cga_adapter.hpp"  // CursorShape
#include "machine/cga_modes.hpp"

namespace zanfly {

// Default circle aspect ratios, stored as these exact single-precision bit patterns: the 640x200
// value lies one unit in the last place above the single nearest to 5/12, which sends every
// halfway vertical radius upwards.
inline constexpr std::uint32_t kAspect320Bits = 0x3F555555;         // 0.8333333
inline constexpr std::uint32_t kAspectInverse320Bits = 0x3F99999A;  // 1.2
inline constexpr std::uint32_t kAspect640Bits = 0x3ED55556;         // 0.41666669
inline constexpr std::uint32_t kAspectInverse640Bits = 0x4019999A;  // 2.4000001

// The adapter's cursor as found at start-up: its shape, in the adapter's own form, and whether
// it was hidden.
struct StartupCursorShape {
  CursorShape shape;
  bool hidden = false;

  friend bool operator==(const StartupCursorShape&, const StartupCursorShape&) = default;
};

// Inclusive pixel rectangle.
struct ClipRect {
  std::int16_t left = 0;
  std::int16_t right = 0;
  std::int16_t top = 0;
  std::int16_t bottom = 0;

  friend bool operator==(const ClipRect&, const ClipRect&) = default;
};

struct PixelPoint {
  std::int16_t x = 0;
  std::int16_t y = 0;

  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

struct DisplayState {
  AdapterMode startupMode = kModeText80;
  StartupCursorShape startupCursorShape;
  AdapterMode adapterMode = kModeText80;
  bool graphics = false;
  std::uint8_t textAttribute = 7;  // bits 0-3 foreground, 4-6 background, 7 blink
  std::uint16_t maxColor = 15;
  float aspect = 0.0F;
  float aspectInverse = 0.0F;
  std::uint8_t columns = 80;
  std::uint8_t rows = 25;
  std::uint8_t cursorColumn = 1;  // 1-based; 0 is the pending-scroll state
  std::uint8_t cursorRow = 1;     // 1-based
  ClipRect clipRect;
  PixelPoint origin;
  PixelPoint lastPoint;
  std::uint16_t pixelWidth = 0;
  std::uint16_t pixelHeight = 0;
  std::uint16_t textColor = 0;
  std::uint16_t drawColor = 0;
};

// The values that setupMode loads for one adapter mode.
struct ModeValues {
  bool graphics = false;
  std::uint8_t columns = 80;
  std::uint8_t rows = 25;
  std::uint16_t pixelWidth = 0;
  std::uint16_t pixelHeight = 0;
  std::uint16_t maxColor = 15;
  float aspect = 0.0F;
  float aspectInverse = 0.0F;
};

// The per-mode table: the adapter's geometry (machine/cga_modes.hpp) with the highest colour and
// the circle aspect of each mode. Numbers above 7 are never in force and give the 80x25 text
// values.
constexpr ModeValues modeValues(AdapterMode mode) {
  const AdapterModeInfo info = adapterModeInfo(mode).value_or(*adapterModeInfo(kModeText80));
  ModeValues values;
  values.graphics = info.graphics;
  values.columns = static_cast<std::uint8_t>(info.columns);
  values.rows = static_cast<std::uint8_t>(info.rows);
  values.pixelWidth = static_cast<std::uint16_t>(info.pixel_width);
  values.pixelHeight = static_cast<std::uint16_t>(info.pixel_height);
  values.maxColor = info.graphics ? info.pixel_mask : 15;
  if (mode == kModeGraphics320 || mode == kModeGraphics320Mono) {
    values.aspect = std::bit_cast<float>(kAspect320Bits);
    values.aspectInverse = std::bit_cast<float>(kAspectInverse320Bits);
  } else if (mode == kModeGraphics640) {
    values.aspect = std::bit_cast<float>(kAspect640Bits);
    values.aspectInverse = std::bit_cast<float>(kAspectInverse640Bits);
  }
  return values;
}

}  // namespace zanfly
