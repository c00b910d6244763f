// The PulseAudio sink against a real sound server, where one answers (PULSE_SERVER, or the
// session's own; skipped without one): it plays, its heard clock runs behind machine time by
// the stream's latency, it corks its stream while the speaker rests and takes up its place
// again at the next change.
#include "host/audio/pulse_audio_sink.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zanfly {
namespace {

TEST(PulseAudioSink, PlaysRestsAndResumesWithTheHeardClockBehindMachineTime) {
  SpeakerTimeline timeline;
  SpeakerTimeline::Reader& reader = timeline.attachReader();
  const auto start = std::chrono::steady_clock::now();
  const auto now = [start] {
    return countsFromNanoseconds(
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count()));
  };
  PulseAudioSink::Options options;
  options.rest_after_counts = countsFromMilliseconds(100);
  std::unique_ptr<PulseAudioSink> sink;
  try {
    sink = std::make_unique<PulseAudioSink>(reader, now, options);
  } catch (const AudioUnavailable& e) {
    GTEST_SKIP() << "no PulseAudio server: " << e.what();
  }
  // Waits (never sleeping) until `done` holds; false when it never does.
  const auto eventually = [](const auto& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::yield();
    }
    return done();
  };
  timeline.soundDivisor(now(), 5'654);
  ASSERT_TRUE(eventually([&] { return sink->heardTime().has_value(); }));
  const MachineTime heard = *sink->heardTime();
  const MachineTime at = now();
  EXPECT_LT(heard, at) << "the sound is heard after its machine time";
  EXPECT_GT(heard + countsFromMilliseconds(250), at) << "and less than a quarter second after";
  timeline.silence(now());
  ASSERT_TRUE(eventually([&] { return sink->rests() == 1; }));
  EXPECT_FALSE(sink->heardTime().has_value()) << "a corked stream plays nothing";
  timeline.soundDivisor(now(), 2'381);
  ASSERT_TRUE(eventually([&] { return sink->resumes() == 1 && sink->heardTime().has_value(); }));
}

}  // namespace
}  // namespace zanfly
