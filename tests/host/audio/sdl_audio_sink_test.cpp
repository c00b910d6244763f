// The SDL sink under SDL's disk driver, which writes what the callback renders into a file as
// fast as it can: the file holds exactly what the WAV writer renders from the same timeline.
// And without a usable driver the sink falls back to silence with one line of notice.
#include "host/audio/sdl_audio_sink.hpp"

#include <gtest/gtest.h>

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

std::vector<std::int16_t> readRaw(const std::filesystem::path& path, std::size_t samples) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::int16_t> out(samples);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(samples * 2));
  out.resize(static_cast<std::size_t>(in.gcount()) / 2);
  return out;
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
  {
    SdlAudioSink::Options options;
    options.resync_counts = kForever;  // the disk driver's pace alone, from machine time 0
    // Machine time stands still one latency in: the sink starts at sample 0.
    SdlAudioSink sink(
        reader, [latency = options.latency_counts] { return latency; }, options);
    EXPECT_EQ(sink.driverName(), "disk");
    // The driver writes without pause; wait (never sleeping) until it has written enough.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!std::filesystem::exists(path) ||
            std::filesystem::file_size(path) < expected.size() * 2) &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::yield();
    }
  }
  ::unsetenv("SDL_AUDIODRIVER");
  const std::vector<std::int16_t> produced = readRaw(path, expected.size());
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
