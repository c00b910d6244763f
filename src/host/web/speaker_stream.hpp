// The speaker's sound for the page's audio worklet: the native build's speaker synthesiser
// renders the speaker timeline, block by block, up to a fixed latency behind machine time; the
// page hands each block to the worklet, which plays the samples in order at 48,000 Hz.
#pragma once

#include <span>
#include <vector>

#include "host/audio/speaker_synthesiser.hpp"
#include "machine/speaker_timeline.hpp"

namespace zanfly {

class SpeakerStream {
 public:
  // How far behind machine time the samples end. The page's pump runs the tone clock's events
  // at each animation frame (16.7 ms apart, a little more when the page is busy): every change
  // is then recorded by the time its samples are made.
  static constexpr MachineTime kLatencyCounts = countsFromMilliseconds(20);
  // At most this much is rendered at once (0.25 s); a page that stalled longer (a hidden tab)
  // goes on from the present, the wave's phase running on.
  static constexpr std::size_t kMaxBlockSamples = SpeakerSynthesiser::kSampleRateHz / 4;

  // `reader` was attached to the timeline for this stream alone and outlives it.
  explicit SpeakerStream(SpeakerTimeline::Reader& reader);

  // The samples from where the last block ended up to machine time now - kLatencyCounts (the
  // first block starts there: nothing is owed from before). Valid until the next call.
  std::span<const float> render(MachineTime now);

  // Index of the next sample (sample 0 is machine time 0).
  std::uint64_t position() const { return synthesiser_.position(); }

 private:
  SpeakerTimeline::Reader& reader_;
  SpeakerSynthesiser synthesiser_;
  std::vector<float> block_;
  bool anchored_ = false;
};

}  // namespace zanfly
