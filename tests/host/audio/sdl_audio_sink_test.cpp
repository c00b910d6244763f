// The SDL sink under SDL's disk driver, which writes what the callback renders into a file as
// fast as it can: at full volume the file holds exactly what the WAV writer renders from the
// same timeline, at half volume half of it, at no volume silence.
// And without a usable driver the sink falls back to silence with one line of notice.
#include "host/audio/sdl_audio_sink.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/wav_writer.hpp"

namespace zanfly {
namespace {

// The first `samples` samples the callback wrote, after any whole buffers of silence.
std::vector<std::int16_t> skipSilence(const std::vector<std::int16_t>& all, std::size_t samples,
                                      std::size_t buffer_frames) {
  const auto at = [&all](std::size_t index) {
    return all.begin() + static_cast<std::ptrdiff_t>(index);
  };
  std::size_t skip = 0;
  while (skip + buffer_frames <= all.size() &&
         std::all_of(at(skip), at(skip + buffer_frames), [](std::int16_t s) { return s == 0; })) {
    skip += buffer_frames;
  }
  const std::size_t end = std::min(all.size(), skip + samples);
  return {at(skip), at(end)};
}

const std::vector<SpeakerChange> kChanges = {
    {2'048, 5'654}, {67'584, 2'381}, {133'120, 1'193}, {198'656, 0}};
constexpr MachineTime kEnd = 200'000;

struct DiskRun {
  std::size_t buffer_frames = 0;
  std::vector<std::int16_t> raw;  // everything the driver wrote
};

// Everything SDL's disk driver has written into `path` so far.
std::vector<std::int16_t> samplesIn(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::int16_t> samples(bytes.size() / 2);
  if (!samples.empty()) {
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  }
  return samples;
}

// What the sink at `gain` gives SDL's disk driver for kChanges, once `enough` holds for what
// the driver has written. SDL opens the device paused and its driver writes buffers of
// silence until the sink starts it, as many as fit in however long the opening thread is held
// up (a loaded host holds it up for dozens), and then the callback's samples.
DiskRun renderThroughDiskDriver(float gain, const std::function<bool(const DiskRun&)>& enough) {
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
    // The driver writes without pause; wait (never sleeping) until it has written enough.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!enough(run) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::yield();
      run.raw = samplesIn(path);
    }
  }
  ::unsetenv("SDL_AUDIODRIVER");
  run.raw = samplesIn(path);
  std::filesystem::remove(path);
  return run;
}

// Enough once `samples` of the callback's follow the silence of the paused device.
std::function<bool(const DiskRun&)> callbackWrote(std::size_t samples) {
  return [samples](const DiskRun& run) {
    return run.buffer_frames > 0 &&
           skipSilence(run.raw, samples, run.buffer_frames).size() >= samples;
  };
}

TEST(SdlAudioSink, DiskDriverReceivesTheSynthesisedTimeline) {
  const std::vector<std::int16_t> expected = renderSpeaker(kChanges, kEnd);
  const DiskRun run = renderThroughDiskDriver(1.0F, callbackWrote(expected.size()));
  ASSERT_GT(run.buffer_frames, 0U);
  const std::vector<std::int16_t> produced =
      skipSilence(run.raw, expected.size(), run.buffer_frames);
  ASSERT_EQ(produced.size(), expected.size());
  EXPECT_EQ(produced, expected);
}

TEST(SdlAudioSink, HalfVolumeIsHalfTheAmplitudeOfFullVolume) {
  const std::vector<std::int16_t> full = renderSpeaker(kChanges, kEnd);
  const DiskRun run = renderThroughDiskDriver(0.5F, callbackWrote(full.size()));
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
  const DiskRun run = renderThroughDiskDriver(
      0.0F, [samples](const DiskRun& written) { return written.raw.size() >= samples; });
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
