// Machine time: one 64-bit count of the PC timer's input clock for everything in the machine.
// Pure constants and integer conversions; no host time, no floating point.
#pragma once

#include <cstdint>
#include <limits>

namespace zanfly {

// Counts of the timer's 1,193,182 Hz input clock since the machine started.
using MachineTime = std::uint64_t;

inline constexpr MachineTime kTimerInputHz = 1'193'182;
// The system clock tick: the timer's full 16-bit count, 18.2065 ticks a second.
inline constexpr MachineTime kClockTickCounts = 65'536;
// The tone clock's grid: a clock tick holds 32 tone periods of 2,048 counts each.
inline constexpr MachineTime kTonePeriodsPerTick = 32;
inline constexpr MachineTime kTonePeriodCounts = kClockTickCounts / kTonePeriodsPerTick;
// One display refresh of the CGA monitor (59.92 Hz). Host code derives its refresh pace from
// it (displayRefreshInterval() in host/clock/real_clock.hpp), never from a number of its own.
inline constexpr MachineTime kDisplayRefreshCounts = 19'912;
// A deadline that never comes.
inline constexpr MachineTime kForever = std::numeric_limits<MachineTime>::max();

// Index of the system clock tick that machine time `t` lies in.
constexpr std::uint64_t clockTickAt(MachineTime t) {
  return t / kClockTickCounts;
}

// Machine time of a whole number of milliseconds, rounded down to a count.
constexpr MachineTime countsFromMilliseconds(std::uint64_t ms) {
  return ms * kTimerInputHz / 1000;
}
// Whole milliseconds since the start at machine time `t`, rounded down.
constexpr std::uint64_t millisecondsFromCounts(MachineTime t) {
  return t / kTimerInputHz * 1000 + (t % kTimerInputHz) * 1000 / kTimerInputHz;
}
// Machine time of a host duration in nanoseconds, rounded down (no overflow for centuries).
constexpr MachineTime countsFromNanoseconds(std::uint64_t ns) {
  return ns / 1'000'000'000 * kTimerInputHz + (ns % 1'000'000'000) * kTimerInputHz / 1'000'000'000;
}
// Host nanoseconds of machine time `t`, rounded up so that a wait never ends early.
constexpr std::uint64_t nanosecondsFromCounts(MachineTime t) {
  return t / kTimerInputHz * 1'000'000'000 +
         ((t % kTimerInputHz) * 1'000'000'000 + kTimerInputHz - 1) / kTimerInputHz;
}

}  // namespace zanfly
