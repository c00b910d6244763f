// The tone output's forecast on its way to the page's audio worklet: each queued tone and each
// switch-off as a message of four numbers (kind, two machine times in timer counts, a divisor),
// gathered while the machine runs and taken by the page each time the machine sleeps, which
// posts them to the worklet, well ahead of their sound.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "machine/speaker_forecast.hpp"

namespace zanfly {

class SpeakerOutbox final : public SpeakerForecast {
 public:
  // Message kinds (the first number): a tone {kTone, start, end, divisor}; a switch-off
  // {kStop, at, at, 0}.
  static constexpr double kTone = 1.0;
  static constexpr double kStop = 2.0;
  static constexpr std::size_t kNumbersPerMessage = 4;

  void toneQueued(MachineTime start, MachineTime end, std::uint16_t divisor) override;
  void stopped(MachineTime at) override;

  // The messages since the last take (valid until the next call of any function here), and
  // that they have been taken.
  std::span<const double> pending() const { return pending_; }
  void taken() { pending_.clear(); }
  // The tones forecast so far (one per alarm pass: the page's pace).
  std::uint64_t tonesQueued() const { return tones_; }

 private:
  std::vector<double> pending_;
  std::uint64_t tones_ = 0;
};

}  // namespace zanfly
