// The SDL sink under SDL's disk driver, which writes what the callback renders into a file as
// fast as it can: the file holds exactly what the WAV writer renders from the same timeline.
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
std::vector<std::int16_t> readRendered(const std::filesystem::path& path, std::size_t samples,
                                       std::size_t buffer_frames) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::int16_t> all(samples + kSpareBuffers * buffer_frames);
  in.read(reinterpret_cast<char*>(all.data()), static_cast<std::streamsize>(all.size() * 2));
  all.resize(static_cast<std::size_t>(in.gcount()) / 2);
  std::size_t skip = 0;
  while (skip + buffer_frames <= all.size() &&
         std::all_of(all.begin() + skip, all.begin() + skip + buffer_frames,
                     [](std::int16_t s) { return s == 0; })) {
    skip += buffer_frames;
  }
  const std::size_t end = std::min(all.size(), skip + samples);
  return {all.begin() + skip, all.begin() + end};
}

TEST(SdlAudioSink, DiskDriverReceivesTheSynthesisedTimeline) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("zanfly_disk_audio_" + std::to_string(::getpid()) + ".raw");
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIODELAY", "0", 1);
  ::setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  SpeakerTimeline timeline;
  SpeakerTimeline::Reader& reader = timeline.attachReader();
  const std::vector<SpeakerChange> changes = {
      {2'048, 5'654}, {67'584, 2'381}, {133'120, 1'193}, {198'656, 0}};
  for (const SpeakerChange& change : changes) {
    timeline.record(change);
  }
  const MachineTime end = 200'000;
  const std::vector<std::int16_t> expected = renderSpeaker(changes, end);
  std::size_t buffer_frames = 0;
  {
    SdlAudioSink::Options options;
    options.resync_counts = kForever;  // the disk driver's pace alone, from machine time 0
    // Machine time stands still one latency in: the sink starts at sample 0.
    SdlAudioSink sink(
        reader, [latency = options.latency_counts] { return latency; }, options);
    EXPECT_EQ(sink.driverName(), "disk");
    buffer_frames = sink.bufferFrames();
    const std::size_t wanted_bytes = (expected.size() + kSpareBuffers * buffer_frames) * 2;
    // The driver writes without pause; wait (never sleeping) until it has written enough.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!std::filesystem::exists(path) || std::filesystem::file_size(path) < wanted_bytes) &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::yield();
    }
  }
  ::unsetenv("SDL_AUDIODRIVER");
  ASSERT_GT(buffer_frames, 0U);
  const std::vector<std::int16_t> produced = readRendered(path, expected.size(), buffer_frames);
  std::filesystem::remove(path);
  ASSERT_EQ(produced.size(), expected.size());
  EXPECT_EQ(produced, expected);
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
