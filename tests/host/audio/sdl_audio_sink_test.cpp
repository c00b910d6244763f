// The SDL sink under SDL's disk driver, which writes what the callback renders into a file as
// fast as it can: at full volume the file holds exactly what the WAV writer renders from the
// same timeline, at half volume half of it, at no volume silence.
// And without a usable driver the sink falls back to silence with one line of notice.
#include "host/audio/sdl_audio_sink.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/wav_writer.hpp"

namespace zanfly {
namespace {

// Buffers of silence that SDL may write before the device is unpaused.
constexpr std::size_t kSpareBuffers = 16;

// The first `samples` samples the callback wrote, after any whole buffers of silence.
std::vector<std::int16_t> skipSilence(const std::vector<std::int16_t>& all, std::size_t samples,
                                      std::size_t buffer_frames) {
  std::size_t skip = 0;
  while (skip + buffer_frames <= all.size() &&
         std::all_of(all.begin() + skip, all.begin() + skip + buffer_frames,
                     [](std::int16_t s) { return s == 0; })) {
    skip += buffer_frames;
  }
  const std::size_t end = std::min(all.size(), skip + samples);
  return {all.begin() + skip, all.begin() + end};
}

const std::vector<SpeakerChange> kChanges = {
    {2'048, 5'654}, {67'584, 2'381}, {133'120, 1'193}, {198'656, 0}};
constexpr MachineTime kEnd = 200'000;

struct DiskRun {
  std::size_t buffer_frames = 0;
  std::vector<std::int16_t> raw;  // everything the driver wrote
};

// What the sink at `gain` gives SDL's disk driver for kChanges: at least `samples` samples
// after the buffers of silence that may come first.
DiskRun renderThroughDiskDriver(float gain, std::size_t samples) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("zanfly_disk_audio_" + std::to_string(::getpid()) + ".raw");
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIODELAY", "0", 1);
  ::setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  SpeakerTimeline timeline;
  SpeakerTimeline::Reader& reader = timeline.attachReader();
  for (const SpeakerChange& change : kChanges) {
    timeline.record(change);
  }
  DiskRun run;
  {
    SdlAudioSink::Options options;
    options.resync_counts = kForever;  // the disk driver's pace alone, from machine time 0
    options.gain = gain;
    // Machine time stands still one latency in: the sink starts at sample 0.
    SdlAudioSink sink(
        reader, [latency = options.latency_counts] { return latency; }, options);
    EXPECT_EQ(sink.driverName(), "disk");
    run.buffer_frames = sink.bufferFrames();
    const std::size_t wanted_bytes = (samples + kSpareBuffers * run.buffer_frames) * 2;
    // The driver writes without pause; wait (never sleeping) until it has written enough.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!std::filesystem::exists(path) || std::filesystem::file_size(path) < wanted_bytes) &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::yield();
    }
  }
  ::unsetenv("SDL_AUDIODRIVER");
  std::ifstream in(path, std::ios::binary);
  run.raw.resize(samples + kSpareBuffers * run.buffer_frames);
  in.read(reinterpret_cast<char*>(run.raw.data()),
          static_cast<std::streamsize>(run.raw.size() * 2));
  run.raw.resize(static_cast<std::size_t>(in.gcount()) / 2);
  in.close();
  std::filesystem::remove(path);
  return run;
}

TEST(SdlAudioSink, DiskDriverReceivesTheSynthesisedTimeline) {
  const std::vector<std::int16_t> expected = renderSpeaker(kChanges, kEnd);
  const DiskRun run = renderThroughDiskDriver(1.0F, expected.size());
  ASSERT_GT(run.buffer_frames, 0U);
  const std::vector<std::int16_t> produced =
      skipSilence(run.raw, expected.size(), run.buffer_frames);
  ASSERT_EQ(produced.size(), expected.size());
  EXPECT_EQ(produced, expected);
}

TEST(SdlAudioSink, HalfVolumeIsHalfTheAmplitudeOfFullVolume) {
  const std::vector<std::int16_t> full = renderSpeaker(kChanges, kEnd);
  const DiskRun run = renderThroughDiskDriver(0.5F, full.size());
  const std::vector<std::int16_t> half = skipSilence(run.raw, full.size(), run.buffer_frames);
  ASSERT_EQ(half.size(), full.size());
  int worst = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    worst = std::max(worst, std::abs(2 * half[i] - full[i]));
  }
  EXPECT_LE(worst, 2) << "each sample is half of full volume's, to rounding";
  EXPECT_GT(*std::max_element(full.begin(), full.end()), 8'000) << "the tones are heard";
}

TEST(SdlAudioSink, ZeroVolumeIsSilenceWithTheDeviceRunning) {
  const std::size_t samples = renderSpeaker(kChanges, kEnd).size();
  const DiskRun run = renderThroughDiskDriver(0.0F, samples);
  EXPECT_GE(run.raw.size(), samples) << "the device went on taking buffers";
  EXPECT_TRUE(std::all_of(run.raw.begin(), run.raw.end(), [](std::int16_t s) { return s == 0; }));
}

TEST(SdlAudioSink, NoDeviceMeansSilenceAndOneLineOfNotice) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  SpeakerTimeline timeline;
  std::vector<std::string> notices;
  {
    auto sink = openSpeakerSink(
        timeline, [] { return MachineTime{0}; },
        [&](std::string_view line) { notices.emplace_back(line); });
    ASSERT_NE(sink, nullptr);
    sink->finish(0);
  }
  ::unsetenv("SDL_AUDIODRIVER");
  ASSERT_EQ(notices.size(), 1U);
  EXPECT_EQ(notices[0].find('\n'), std::string::npos);
  EXPECT_NE(notices[0].find("no audio device"), std::string::npos);
}

}  // namespace
}  // namespace zanfly
