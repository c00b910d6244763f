// The audio sink's rest: a renderer that stops while the speaker is settled and takes up its
// place again at the next change renders, sample for sample, the stream of one that never
// stopped; and the SDL sink closes its device when it may rest and opens it for the next change.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

#include "host/audio/sdl_audio_sink.hpp"

namespace zanfly {
namespace {

constexpr std::size_t kFrames = 512;

TEST(SinkRenderer, AStreamThatRestsEqualsOneRenderedWithoutResting) {
  SpeakerTimeline timeline;
  SpeakerTimeline::Reader& steady_reader = timeline.attachReader();
  SpeakerTimeline::Reader& resting_reader = timeline.attachReader();
  const SinkRenderer::Timing timing{countsFromMilliseconds(25), kForever,
                                    countsFromMilliseconds(300)};
  SinkRenderer steady(steady_reader, {timing.latency_counts, kForever, kForever});
  SinkRenderer resting(resting_reader, timing);
  // Tones and silences as the tone clock records them, each when its time comes.
  const std::vector<SpeakerChange> changes = {
      {countsFromMilliseconds(100), 5'654},   {countsFromMilliseconds(300), 0},
      {countsFromMilliseconds(1'500), 2'381}, {countsFromMilliseconds(1'800), 1'193},
      {countsFromMilliseconds(2'000), 0},     {countsFromMilliseconds(3'007), 4'000},
      {countsFromMilliseconds(3'100), 0}};
  std::size_t recorded = 0;
  std::vector<std::int16_t> steady_stream;
  std::map<std::uint64_t, std::int16_t> resting_stream;
  bool at_rest = false;
  int rests = 0;
  std::vector<std::int16_t> buffer(kFrames);
  const std::uint64_t callbacks =
      SpeakerSynthesiser::sampleAt(countsFromMilliseconds(4'000)) / kFrames;
  for (std::uint64_t k = 0; k < callbacks; ++k) {
    const MachineTime now = timing.latency_counts + SpeakerSynthesiser::timeOfSample(k * kFrames);
    bool changed = false;
    while (recorded < changes.size() && changes[recorded].at <= now) {
      timeline.record(changes[recorded++]);
      changed = true;
    }
    steady.fill(buffer.data(), kFrames, now);
    steady_stream.insert(steady_stream.end(), buffer.begin(), buffer.end());
    if (at_rest && changed) {
      resting.resume();
      at_rest = false;
    }
    if (at_rest) {
      continue;
    }
    resting.fill(buffer.data(), kFrames, now);
    const std::uint64_t first = resting.position() - kFrames;
    for (std::size_t i = 0; i < kFrames; ++i) {
      resting_stream[first + i] = buffer[i];
    }
    if (resting.mayRest()) {
      at_rest = true;
      ++rests;
    }
  }
  EXPECT_EQ(rests, 3);
  ASSERT_GT(resting_stream.size(), 0U);
  EXPECT_LT(resting_stream.size(), steady_stream.size() * 3 / 4);  // it did rest
  std::size_t skipped_sound = 0;
  for (std::uint64_t n = 0; n < steady_stream.size(); ++n) {
    const auto found = resting_stream.find(n);
    if (found == resting_stream.end()) {
      skipped_sound += steady_stream[n] != 0 ? 1U : 0U;
    } else {
      ASSERT_EQ(found->second, steady_stream[n]) << "sample " << n;
    }
  }
  EXPECT_EQ(skipped_sound, 0U) << "only silence is skipped";
  EXPECT_TRUE(std::any_of(steady_stream.begin(), steady_stream.end(),
                          [](std::int16_t s) { return s != 0; }));
}

TEST(SdlAudioSink, TheDeviceClosesWhileTheSpeakerRestsAndOpensForTheNextChange) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  SpeakerTimeline timeline;
  SpeakerTimeline::Reader& reader = timeline.attachReader();
  const auto start = std::chrono::steady_clock::now();
  const auto now = [start] {
    return countsFromNanoseconds(
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count()));
  };
  SdlAudioSink::Options options;
  options.rest_after_counts = countsFromMilliseconds(20);
  SdlAudioSink sink(reader, now, options);
  ::unsetenv("SDL_AUDIODRIVER");
  // Waits (never sleeping) until `done` holds; false when it never does.
  const auto eventually = [](const auto& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::yield();
    }
    return done();
  };
  ASSERT_TRUE(eventually([&] { return sink.rests() == 1; }));
  EXPECT_EQ(sink.resumes(), 0U);
  timeline.soundDivisor(now(), 2'000);
  ASSERT_TRUE(eventually([&] { return sink.resumes() == 1; }));
  timeline.silence(now());
  ASSERT_TRUE(eventually([&] { return sink.rests() == 2; }));
}

}  // namespace
}  // namespace zanfly
