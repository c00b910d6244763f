// The CGA's cursor blink: the adapter turns the cursor on for 16 display refreshes and off for
// 16 (about 3.75 times a second at 59.92 refreshes a second). Pure arithmetic on host time
// counted in the machine's timer input counts, so that no floating point is involved.
#pragma once

#include <cstdint>

#include "machine/machine_time.hpp"

namespace zanfly {

inline constexpr std::uint64_t kCursorBlinkRefreshes = 16;
inline constexpr MachineTime kCursorBlinkPhaseCounts =
    kCursorBlinkRefreshes * kDisplayRefreshCounts;

// Whether the blinking cursor shows at `t` counts after the blink started (it starts shown).
constexpr bool cursorShownAt(MachineTime t) {
  return (t / kCursorBlinkPhaseCounts) % 2 == 0;
}

// Counts from `t` until the cursor next turns on or off.
constexpr MachineTime countsToNextBlink(MachineTime t) {
  return kCursorBlinkPhaseCounts - t % kCursorBlinkPhaseCounts;
}

}  // namespace zanfly
