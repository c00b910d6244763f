// Tone output on real time: the caller on this thread and the tone clock on the clock's timer
// thread share the queue, while a sink's thread reads the timeline. Takes about a quarter of a
// second of real time; it exists for the thread sanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/clock/real_clock.hpp"
#include "machine/speaker_timeline.hpp"
#include "sound/tone_entry.hpp"
#include "sound/tone_output.hpp"

namespace zanfly {
namespace {

TEST(ToneOutputRealTime, CallerAndToneClockShareTheQueueWithoutRaces) {
  RealClock clock;
  SpeakerTimeline timeline([&clock] { return clock.now(); });
  SpeakerTimeline::Reader& reader = timeline.attachReader();
  std::vector<SpeakerChange> seen;
  std::atomic<bool> done{false};
  std::jthread sink([&] {
    // Drains the ring the way an audio callback would, until the caller is through.
    for (;;) {
      const bool last_round = done.load(std::memory_order_acquire);
      while (const SpeakerChange* change = reader.peek()) {
        seen.push_back(*change);
        reader.pop();
      }
      if (last_round) {
        return;
      }
      std::this_thread::yield();
    }
  });
  constexpr int kTones = 48;
  {
    ToneOutput tones(clock, timeline);
    tones.stopTones();
    for (int k = 0; k < kTones; ++k) {
      tones.playTone(static_cast<std::int16_t>(1000 + k), 1.0 / 32);  // one period each
      EXPECT_LE(tones.waitingTones(), 32U);
    }
    tones.drainTones();
    EXPECT_EQ(tones.outputState(), ToneOutput::OutputState::kOff);
  }
  done.store(true, std::memory_order_release);
  sink.join();
  // A caller slowed down (by the sanitizer, a busy host) may let the queue run dry between
  // tones, so silences may come between them; every tone still sounds, in order, each change
  // at the exact time of a tone period.
  std::vector<SpeakerChange> sounded;
  for (const SpeakerChange& change : seen) {
    EXPECT_EQ(change.at % kTonePeriodCounts, 0U);
    if (!change.silent()) {
      sounded.push_back(change);
    }
  }
  ASSERT_EQ(sounded.size(), static_cast<std::size_t>(kTones));
  for (int k = 0; k < kTones; ++k) {
    EXPECT_EQ(sounded[static_cast<std::size_t>(k)].divisor,
              toneDivisor(static_cast<std::int16_t>(1000 + k)));
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen.back().silent());
}

}  // namespace
}  // namespace zanfly
