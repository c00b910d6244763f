// playTone's pure decisions: range checks, divisor and length.
#include "sound/tone_entry.hpp"

#include "machine/float_unit.hpp"
#include "machine/machine_time.hpp"

namespace zanfly {

std::uint16_t toneDivisor(std::int16_t frequency_hz) {
  return static_cast<std::uint16_t>(kTimerInputHz / static_cast<MachineTime>(frequency_hz));
}

std::uint32_t toneLength(double duration_ticks) {
  // 32 × duration is exact in binary floating point, so the rounding is the only step that
  // loses anything. The largest duration gives 2 to the power 31 periods, which still fits.
  const double periods = static_cast<double>(kTonePeriodsPerTick) * duration_ticks;
  const auto length = static_cast<std::uint32_t>(roundHalfToEven(periods));
  return length == 0 ? 1 : length;
}

ToneRequest decideTone(std::int16_t frequency_hz, double duration_ticks) {
  // A duration that is not a number is refused like one out of range.
  if (!(duration_ticks >= 0.0 && duration_ticks <= kLongestToneDurationTicks)) {
    return ToneRefused{};
  }
  if (duration_ticks == 0.0) {
    return ToneStop{};
  }
  if (frequency_hz < kLowestToneFrequencyHz) {
    return ToneRefused{};
  }
  return ToneEntry{toneDivisor(frequency_hz), toneLength(duration_ticks)};
}

}  // namespace zanfly
