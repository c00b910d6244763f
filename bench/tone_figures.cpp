// Tone figures under real time, printed in one run (about four seconds):
//  - the alarm loop's pace once the tone queue is full (passes a second, against 18.2065);
//  - the jitter of tone starts in the speaker timeline against the ideal one-tick grid, and how
//    late they were recorded;
//  - how far behind machine time the audio sink renders (its latency).
// Usage: zanfly_bench_tone_figures [audio driver], e.g. "disk" (paced, written to /tmp).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/audio/sdl_audio_sink.hpp"
#include "host/clock/real_clock.hpp"
#include "machine/speaker_timeline.hpp"
#include "sound/tone_output.hpp"

namespace {

using zanfly::MachineTime;

double msOf(MachineTime counts) {
  return static_cast<double>(counts) * 1000.0 / static_cast<double>(zanfly::kTimerInputHz);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    ::setenv("SDL_AUDIODRIVER", argv[1], 1);
    ::setenv("SDL_DISKAUDIOFILE", "/tmp/zanfly_bench_disk_audio.raw", 1);
  }
  zanfly::RealClock clock;
  const auto now = [&clock] { return clock.now(); };
  zanfly::SpeakerTimeline timeline(now);
  zanfly::SpeakerTimeline::Reader& reader = timeline.attachReader();
  // The device plays by the host's present, as the launcher's does.
  const auto heard = [&clock] { return clock.hostNow(); };
  auto sink = zanfly::openSpeakerSink(timeline, heard, [](std::string_view line) {
    std::printf("zanfly: %.*s\n", static_cast<int>(line.size()), line.data());
  });
  const auto* sdl = dynamic_cast<const zanfly::SdlAudioSink*>(sink.get());

  // The alarm loop: playTone(f, 1) once a pass, frequency rising 211 to 501 Hz.
  constexpr int kFillPasses = 40;
  constexpr int kTimedPasses = 55;
  zanfly::ToneOutput tones(clock, timeline);
  tones.stopTones();
  int pass = 0;
  const auto play = [&] {
    tones.playTone(static_cast<std::int16_t>(211 + pass % 291), 1.0);
    ++pass;
  };
  while (pass < kFillPasses) {
    play();
  }
  const auto start = std::chrono::steady_clock::now();
  while (pass < kFillPasses + kTimedPasses) {
    play();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  tones.stopTones();

  std::vector<zanfly::SpeakerChange> starts;
  while (const zanfly::SpeakerChange* change = reader.peek()) {
    if (!change->silent()) {
      starts.push_back(*change);
    }
    reader.pop();
  }
  MachineTime worst_counts = 0;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const MachineTime ideal = starts.front().at + k * zanfly::kClockTickCounts;
    worst_counts =
        std::max(worst_counts, starts[k].at > ideal ? starts[k].at - ideal : ideal - starts[k].at);
  }
  const auto late = timeline.lateness();

  std::printf("alarm loop, queue full: %.4f passes/s (ideal 18.2065), %d passes in %.3f s\n",
              kTimedPasses / seconds, kTimedPasses, seconds);
  std::printf("tone starts: %zu, worst deviation from the one-tick grid %.3f ms\n", starts.size(),
              msOf(worst_counts));
  std::printf("speaker changes recorded late by: mean %.3f ms, max %.3f ms (%llu changes)\n",
              late.changes ? msOf(late.total_counts / late.changes) : 0.0, msOf(late.max_counts),
              static_cast<unsigned long long>(late.changes));
  if (sdl == nullptr) {
    std::printf("audio sink: none (null sink), no latency to measure\n");
    return 0;
  }
  const auto lag = sdl->lagStats();
  const double buffer_ms = sdl->bufferFrames() * 1000.0 / zanfly::SpeakerSynthesiser::kSampleRateHz;
  if (lag.callbacks == 0) {
    std::printf("audio sink: driver %s made no callbacks\n", sdl->driverName().c_str());
    return 0;
  }
  const double mean_ms = msOf(lag.total_counts / lag.callbacks);
  std::printf(
      "audio sink (driver %s, %u frames = %.1f ms a buffer, %llu callbacks): renders behind "
      "machine time by mean %.2f ms, min %.2f, max %.2f; heard after about %.1f ms\n",
      sdl->driverName().c_str(), sdl->bufferFrames(), buffer_ms,
      static_cast<unsigned long long>(lag.callbacks), mean_ms, msOf(lag.min_counts),
      msOf(lag.max_counts), mean_ms + buffer_ms);
  return 0;
}
