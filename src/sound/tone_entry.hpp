// The tone entry and the pure decisions of playTone: the range checks, the divisor and the
// length. No state, no waits, so that a table of cases can pin them down.
#pragma once

#include <cstdint>
#include <variant>

namespace zanfly {

// One queued tone.
struct ToneEntry {
  std::uint16_t divisor = 0;  // timer counts per square-wave cycle: 1,193,182 / divisor Hz
  std::uint32_t length = 0;   // tone periods the tone sounds, at least 1

  friend bool operator==(const ToneEntry&, const ToneEntry&) = default;
};

// The lowest frequency accepted, and the longest duration in clock ticks (2 to the power 26).
inline constexpr std::int16_t kLowestToneFrequencyHz = 37;
inline constexpr double kLongestToneDurationTicks = 67'108'864.0;
// The speaker is never driven faster than this divisor (33,144 Hz).
inline constexpr std::uint16_t kLowestSpeakerDivisor = 36;

// What playTone does with its arguments.
struct ToneRefused {};  // run-time error 5
struct ToneStop {};     // duration 0: stopTones
using ToneRequest = std::variant<ToneRefused, ToneStop, ToneEntry>;

// Timer counts per cycle for a frequency of at least 37 Hz, rounded down.
std::uint16_t toneDivisor(std::int16_t frequency_hz);
// Tone periods for a duration in clock ticks within range: 32 × duration to the nearest whole
// number, an exact half to the even neighbour, and at least 1.
std::uint32_t toneLength(double duration_ticks);
// playTone's checks and conversions, in its order: duration range, duration 0, frequency.
ToneRequest decideTone(std::int16_t frequency_hz, double duration_ticks);

}  // namespace zanfly
