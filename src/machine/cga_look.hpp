// How the CGA-class adapter's screen looks on its monitor: the RGB value of each of the 16 CGA
// colours, the colour each pixel value shows in each graphics mode, the two colours of a text
// attribute on each adapter kind, the border's colour, the blink of the cursor and of blinking
// characters in display refreshes, and the 4:3 shape of the monitor's picture. Every front end
// (the picture, the terminal, the window) takes these from here and only translates a CGA
// colour into its own. Pure functions of the adapter's state; no host calls.
#pragma once

#include <array>
#include <cstdint>

#include "machine/cga_modes.hpp"
#include "machine/machine_time.hpp"

namespace zanfly {

// ---- Colours ----

// A CGA colour, 0 to 15: bit 0 blue, bit 1 green, bit 2 red, bit 3 intensity.
using CgaColor = std::uint8_t;

inline constexpr CgaColor kCgaBlack = 0;
inline constexpr CgaColor kCgaLightGrey = 7;
inline constexpr CgaColor kCgaBrightWhite = 15;

// The RGB value (0xRRGGBB) of CGA colour 0 to 15 (only the low four bits are used). Colour 6 is
// brown (AA5500), not dark yellow: the monitor halves its green.
std::uint32_t cgaColorRgb(int color);

// The adapter's colour state. Text modes use `border`; modes 4 and 5 use `backgroundColor` (for
// pixel value 0 and for the border), `palette` and `intensity`; mode 6 shows black and white.
struct ColorState {
  std::uint8_t border = 0;
  std::uint8_t backgroundColor = 0;
  std::uint8_t palette = 1;
  bool intensity = true;

  friend bool operator==(const ColorState&, const ColorState&) = default;
};

// The CGA colours that pixel values 0 to 3 show in graphics mode `mode`:
// - mode 4: `backgroundColor`, then palette 0 green, red, brown or palette 1 cyan, magenta,
//   white, each made bright by `intensity`;
// - mode 5 (colour burst off): `backgroundColor`, then cyan, red, white (bright with
//   `intensity`) whatever the palette;
// - mode 6 and any other: value 0 black, 1 bright white (the mode's values are 0 and 1; 2 and 3
//   show as 0 and 1).
std::array<CgaColor, 4> pixelColors(AdapterMode mode, const ColorState& colors);

// The CGA colour of pixel value `value` (its low two bits) in graphics mode `mode`.
CgaColor pixelColor(AdapterMode mode, const ColorState& colors, std::uint8_t value);

// The colours of a text cell with a given attribute byte.
struct AttributeColors {
  CgaColor foreground = kCgaLightGrey;
  CgaColor background = kCgaBlack;
  bool blink = false;  // bit 7: the character blinks (see blinkingCharactersShownAtRefresh)

  friend bool operator==(const AttributeColors&, const AttributeColors&) = default;
};

// The colours of text attribute `attribute` on an adapter of `kind`, bit 7 being blink:
// - colour: bits 0-3 the foreground, bits 4-6 the background;
// - monochrome, by bits 0-2 (foreground) and 4-6 (background): foreground 0 on background 0
//   is invisible (black on black: 00, 08, 80, 88 hex), foreground 0 on background 7 is reverse
//   video (black on light grey: 70, 78, F0, F8), anything else is light grey on black, bright
//   white when bit 3 is set (so 10 hex shows light grey, 0F bright white).
AttributeColors attributeColors(AdapterKind kind, std::uint8_t attribute);

// The CGA colour of the monitor's border around the picture: `border` in text modes,
// `backgroundColor` in modes 4 and 5, black in mode 6.
CgaColor borderColor(AdapterMode mode, const ColorState& colors);

// ---- Blinking ----

// The adapter blinks the cursor and the characters whose attribute has bit 7 set by counting
// display refreshes: the cursor is on for 8 refreshes and off for 8 (a period of 16, about 3.75
// blinks a second at 59.92 refreshes a second), blinking characters show for 16 and hide for 16
// (a period of 32). Both start shown at refresh 0.
inline constexpr std::uint64_t kCursorBlinkRefreshes = 8;
inline constexpr std::uint64_t kCharacterBlinkRefreshes = 16;

constexpr bool cursorShownAtRefresh(std::uint64_t refresh) {
  return refresh / kCursorBlinkRefreshes % 2 == 0;
}
constexpr bool blinkingCharactersShownAtRefresh(std::uint64_t refresh) {
  return refresh / kCharacterBlinkRefreshes % 2 == 0;
}

// The same in machine time, counted from the refresh at which the blinking started.
inline constexpr MachineTime kCursorBlinkPhaseCounts =
    kCursorBlinkRefreshes * kDisplayRefreshCounts;
inline constexpr MachineTime kCharacterBlinkPhaseCounts =
    kCharacterBlinkRefreshes * kDisplayRefreshCounts;

constexpr bool cursorShownAt(MachineTime t) {
  return cursorShownAtRefresh(t / kDisplayRefreshCounts);
}
constexpr bool blinkingCharactersShownAt(MachineTime t) {
  return blinkingCharactersShownAtRefresh(t / kDisplayRefreshCounts);
}
// Counts from `t` until the cursor next turns on or off.
constexpr MachineTime countsToNextCursorBlink(MachineTime t) {
  return kCursorBlinkPhaseCounts - t % kCursorBlinkPhaseCounts;
}

// ---- The monitor ----

// The monitor shows every mode's picture (640x200 or 320x200 pixels, neither square) on the same
// 4:3 screen. At scale 1 that screen is 640x480 square pixels.
inline constexpr int kMonitorAspectWidth = 4;
inline constexpr int kMonitorAspectHeight = 3;
inline constexpr int kMonitorWidth = 640;
inline constexpr int kMonitorHeight = 480;

// A rectangle of square display pixels.
struct MonitorArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const MonitorArea&, const MonitorArea&) = default;
};

// The monitor's screen at whole scale `scale` (at least 1): 640 x 480 times `scale`.
constexpr PictureSize monitorSizeAtScale(int scale) {
  const int s = scale < 1 ? 1 : scale;
  return {kMonitorWidth * s, kMonitorHeight * s};
}

// The largest 4:3 area that fits in `width` x `height` display pixels, centred (rounded down):
// its width the largest that fits, its height 3/4 of that width. An empty area when either side
// is not positive. The one fit of the monitor's picture for every front end.
MonitorArea monitorAreaWithin(int width, int height);

}  // namespace zanfly
