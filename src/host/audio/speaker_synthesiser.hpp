// The speaker synthesiser: turns the speaker timeline into 48,000 Hz mono samples. The square
// wave is band-limited (PolyBLEP), its phase runs on across tone changes, and every edge and
// change is placed from its absolute machine time in 64-bit integers, so that nothing drifts
// tone by tone. A small speaker's filtering follows. Pure computation: no device, no threads;
// one thread at a time uses an instance.
#pragma once

#include <cstdint>
#include <span>

#include "machine/machine_time.hpp"
#include "machine/speaker_timeline.hpp"

namespace zanfly {

class SpeakerSynthesiser {
 public:
  static constexpr std::uint32_t kSampleRateHz = 48'000;
  // Peak of the square wave before filtering, leaving room for the high-pass filter's overshoot
  // on low tones (up to about twice the step) without clipping.
  static constexpr double kAmplitude = 0.4;
  // A small speaker in a PC case gives almost nothing below its cone's resonance, a little above
  // 100 Hz; a second-order high-pass at 120 Hz stands for it and keeps the output free of DC.
  static constexpr double kHighPassHz = 120.0;
  // The cone's mass and the case damp the upper partials from about 4 kHz on; a second-order
  // low-pass at 4.3 kHz stands for that and also removes what aliasing PolyBLEP leaves.
  static constexpr double kLowPassHz = 4'300.0;

  struct Options {
    bool small_speaker = true;  // false: the band-limited wave alone, for analysis
  };

  explicit SpeakerSynthesiser(Options options);
  SpeakerSynthesiser() : SpeakerSynthesiser(Options{}) {}

  // The index of the next sample that render() produces (sample 0 is machine time 0).
  std::uint64_t position() const { return position_; }
  // Moves the next sample to `sample` without a jump in the wave's phase; changes already taken
  // stay in force. For a sink that follows machine time.
  void seek(std::uint64_t sample);
  // Renders the next out.size() samples, taking from `changes` every change due up to the end
  // of the last sample (plus the one sample of look-ahead that band-limiting needs). A change
  // due before the current position takes effect at once.
  void render(std::span<float> out, SpeakerTimeline::Reader& changes);

  // True when the speaker is silent and the filters have come to rest exactly: every later
  // sample is 0 until the next change, so a sink may skip them (seek) and lose nothing.
  bool settled() const;

  // The first sample at or after machine time `t`, and the machine time of sample `n` (rounded
  // down). Exact for runs of a few years.
  static std::uint64_t sampleAt(MachineTime t);
  static MachineTime timeOfSample(std::uint64_t n);

 private:
  struct Biquad {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;
    double step(double x);
    bool atRest() const { return z1 == 0.0 && z2 == 0.0; }
  };

  void applyChange(const SpeakerChange& change, double& new_level);
  void step(double new_level, double fraction, double& sample);

  Options options_;
  Biquad high_pass_;
  Biquad low_pass_;
  std::uint64_t position_ = 0;
  double level_ = 0.0;           // the wave's level now: -amplitude, 0 or +amplitude
  double carry_ = 0.0;           // band-limiting correction owed to the next sample
  std::uint16_t divisor_ = 0;    // the divisor sounding, 0 when silent or inaudible
  std::uint64_t next_edge_ = 0;  // the wave's next edge, in half timer counts
};

}  // namespace zanfly
