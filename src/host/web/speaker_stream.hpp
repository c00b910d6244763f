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
  // How far behind machine time the samples end. The page runs the events that are due (the
  // tone clock's, which record the speaker's changes at their exact times) just before it asks
  // for samples, so every change up to the present is recorded by then; the margin covers the
  // moments between the two calls.
  static constexpr MachineTime kLatencyCounts = countsFromMilliseconds(4);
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
  // The speaker's changes rendered so far (one per tone the program played, as long as each
  // tone differs from the one before it).
  std::uint64_t changesTaken() const { return reader_.taken; }

 private:
  // The timeline's reader, counting what the synthesiser takes.
  struct CountingReader final : SpeakerTimeline::Reader {
    explicit CountingReader(SpeakerTimeline::Reader& r) : inner(r) {}
    const SpeakerChange* peek() const override { return inner.peek(); }
    void pop() override {
      ++taken;
      inner.pop();
    }
    std::uint64_t lostChanges() const override { return inner.lostChanges(); }

    SpeakerTimeline::Reader& inner;
    std::uint64_t taken = 0;
  };

  CountingReader reader_;
  SpeakerSynthesiser synthesiser_;
  std::vector<float> block_;
  bool anchored_ = false;
};

}  // namespace zanfly
