// The PulseAudio sink against a real sound server, where one answers (PULSE_SERVER, or the
// session's own; skipped without one; scripts/test-sound-server starts one of its own): it
// plays, waking once a period, its heard clock runs behind machine time by the stream's
// latency, it corks its stream while the speaker rests and takes up its place again at the
// next change.
#include "host/audio/pulse_audio_sink.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace zanfly {
namespace {

// The times the sink's thread (named zanfly-audio) has gone to sleep so far, from /proc.
std::uint64_t sinkThreadSleeps() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "zanfly-audio") {
      continue;
    }
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("voluntary_ctxt_switches:")) {
        return std::stoull(line.substr(line.find(':') + 1));
      }
    }
  }
  return 0;
}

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
  // While it plays the thread wakes once a period (41.7 ms) and for the timing asked for once a
  // second: 25 a second, not twice that (the server handing back each write's memory).
  const std::uint64_t slept_before = sinkThreadSleeps();
  const MachineTime counted_from = now();
  ASSERT_TRUE(eventually([&] { return now() - counted_from >= countsFromMilliseconds(2000); }));
  const std::uint64_t sleeps = sinkThreadSleeps() - slept_before;
  EXPECT_GE(sleeps, 40U) << "it plays on";
  EXPECT_LE(sleeps, 60U) << "at most about 25 wake-ups a second";
  timeline.silence(now());
  ASSERT_TRUE(eventually([&] { return sink->rests() == 1; }));
  EXPECT_FALSE(sink->heardTime().has_value()) << "a corked stream plays nothing";
  timeline.soundDivisor(now(), 2'381);
  ASSERT_TRUE(eventually([&] { return sink->resumes() == 1 && sink->heardTime().has_value(); }));
}

}  // namespace
}  // namespace zanfly
