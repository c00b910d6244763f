// The speaker synthesiser of the page's audio worklet: a second, small WebAssembly module that
// runs in the browser's audio thread, built from the same synthesiser as the native sinks. The
// page sends it the tone output's forecast (each queued tone's start, end and divisor, and each
// switch-off, in machine time) as soon as the program queues them, well ahead of their sound;
// the worklet asks it for the samples of each render quantum. No allocation, no imports: plain
// functions over one static state, called by the worklet alone.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "host/audio/speaker_synthesiser.hpp"
#include "machine/speaker_forecast.hpp"

namespace zanfly {
namespace {

// The most samples asked for at once (a render quantum is 128).
constexpr std::size_t kMaxSamples = 4096;

struct WorkletSpeaker {
  ForeseenSpeaker foreseen;
  SpeakerSynthesiser synthesiser;
  std::array<float, kMaxSamples> samples{};
};

WorkletSpeaker& speaker() {
  static WorkletSpeaker instance;
  return instance;
}

MachineTime countsOf(double counts) {
  return counts <= 0.0 ? 0 : static_cast<MachineTime>(counts);
}

}  // namespace
}  // namespace zanfly

extern "C" {

// A new run: nothing foreseen, the speaker silent, the next sample sample 0 (machine time 0).
EMSCRIPTEN_KEEPALIVE void zanfly_speaker_reset() {
  zanfly::WorkletSpeaker& s = zanfly::speaker();
  s.foreseen.clear();
  s.synthesiser = zanfly::SpeakerSynthesiser{};
}

// A queued tone: `divisor` from machine time `start` to `end` (timer counts; whole numbers).
EMSCRIPTEN_KEEPALIVE void zanfly_speaker_tone(double start, double end, int divisor) {
  zanfly::speaker().foreseen.toneQueued(zanfly::countsOf(start), zanfly::countsOf(end),
                                        static_cast<std::uint16_t>(std::clamp(divisor, 0, 65535)));
}

// The output switched off at machine time `at`.
EMSCRIPTEN_KEEPALIVE void zanfly_speaker_stop(double at) {
  zanfly::speaker().foreseen.stopped(zanfly::countsOf(at));
}

// Renders `count` samples (at most 4096) from sample `first` on; returns where they are. Samples
// before sample 0 are silent; a jump forward (the audio thread stalled) goes on from `first`
// with the wave's phase running on, a jump back renders from where the last block ended.
EMSCRIPTEN_KEEPALIVE const float* zanfly_speaker_render(double first, int count) {
  zanfly::WorkletSpeaker& s = zanfly::speaker();
  std::size_t n =
      static_cast<std::size_t>(std::clamp(count, 0, static_cast<int>(zanfly::kMaxSamples)));
  std::size_t at = 0;
  if (first < 0.0) {
    const double silent = std::min(static_cast<double>(n), -first);
    at = static_cast<std::size_t>(silent);
    std::fill_n(s.samples.begin(), at, 0.0f);
  } else if (static_cast<std::uint64_t>(first) > s.synthesiser.position()) {
    s.synthesiser.seek(static_cast<std::uint64_t>(first));
  }
  if (at < n) {
    s.synthesiser.render(std::span(s.samples).subspan(at, n - at), s.foreseen);
  }
  return s.samples.data();
}

// The next sample's index, and the changes lost because the store was full (for the tests).
EMSCRIPTEN_KEEPALIVE double zanfly_speaker_position() {
  return static_cast<double>(zanfly::speaker().synthesiser.position());
}
EMSCRIPTEN_KEEPALIVE double zanfly_speaker_lost() {
  return static_cast<double>(zanfly::speaker().foreseen.lostChanges());
}
}
