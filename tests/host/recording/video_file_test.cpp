// The recording's video decoded back through FFmpeg's libraries: one MP4 frame per display
// refresh up to the run's end and the last picture held, a sampled frame matching the recorded PNG
// of the same machine time (within the codec's loss for MP4, exactly for GIF), the GIF's frames at
// their machine times in hundredths, and the sound's first tone starting within one frame of its
// machine time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/recording/png_writer.hpp"
#include "host/recording/recording.hpp"
#include "machine/machine_clock.hpp"
#include "support/recorded_run.hpp"
#include "support/video_decoding.hpp"

namespace zanfly {
namespace {

namespace fs = std::filesystem;

using testing::Decoded;
using testing::decodeVideo;
using testing::meanDifference;
using testing::scaledUp;

constexpr MachineTime kLength = 4 * kTimerInputHz;
constexpr MachineTime kToneAt = 2 * kTimerInputHz;

// A bar that grows every `period` refreshes in the two-colour mode, and a tone from kToneAt on,
// recorded as frames and as the video `video`.
fs::path recordGrowingBar(const fs::path& video, int period) {
  const fs::path dir = fs::temp_directory_path() /
                       ("zanfly-video-" + std::to_string(::getpid()) + video.extension().string());
  fs::remove_all(dir);
  RecordingOptions options;
  options.dir = dir;
  options.video = video;
  testing::recordRun(
      options, kLength,
      [period](CgaAdapter& adapter, SpeakerTimeline&, MachineTime, int n) {
        if (n % period == 0) {
          CgaAdapter::Edit edit(adapter);
          edit.fillPixels(0, 40, n * 2, 160, 1);
        }
      },
      [](VirtualClock& clock, SpeakerTimeline& speaker) {
        clock.scheduler().scheduleAt(
            kToneAt, [&speaker](MachineTime due) { speaker.soundDivisor(due, 1356); });
      });
  return dir;
}

// The recorded frame that was showing at machine time `t`: the last one named at or before it.
RgbImage recordedFrameAt(const fs::path& dir, MachineTime t) {
  std::map<std::uint64_t, fs::path> frames;
  for (const auto& entry : fs::directory_iterator(dir / "frames")) {
    frames[std::stoull(entry.path().stem().string())] = entry.path();
  }
  auto at = frames.upper_bound(millisecondsFromCounts(t));
  return readPng(std::prev(at)->second);
}

TEST(VideoFile, AnMp4HasOneFramePerRefreshThePicturesOfTheirTimesAndTheToneInStep) {
  const fs::path video =
      fs::temp_directory_path() / ("zanfly-" + std::to_string(::getpid()) + ".mp4");
  const fs::path dir = recordGrowingBar(video, 1);
  const Decoded decoded = decodeVideo(video);
  // Every refresh up to the run's end, the last picture (the look at the end, whose refresh is
  // the first at or after it) held for half a second: 30 refreshes.
  const MachineTime last_refresh = (kLength + kDisplayRefreshCounts - 1) / kDisplayRefreshCounts;
  ASSERT_EQ(decoded.frames.size(), last_refresh + 30);
  EXPECT_EQ(decoded.width, 640);
  EXPECT_EQ(decoded.height, 480);
  const double frame_seconds = static_cast<double>(kDisplayRefreshCounts) / kTimerInputHz;
  for (const std::size_t k :
       {std::size_t{30}, std::size_t{100}, std::size_t{200}, std::size_t{239}}) {
    EXPECT_NEAR(decoded.frame_seconds[k], static_cast<double>(k) * frame_seconds, 1e-3) << k;
    const RgbImage expected = scaledUp(recordedFrameAt(dir, k * kDisplayRefreshCounts));
    EXPECT_LT(meanDifference(decoded.frames[k], expected), 3.0) << "frame " << k;
    // The next refresh's picture differs (the bar grew): the frame is not a neighbour's.
    const RgbImage next = scaledUp(recordedFrameAt(dir, (k + 1) * kDisplayRefreshCounts));
    EXPECT_LT(meanDifference(decoded.frames[k], expected), meanDifference(decoded.frames[k], next))
        << "frame " << k;
  }
  const double tone_seconds = static_cast<double>(kToneAt) / kTimerInputHz;
  EXPECT_NEAR(decoded.first_sound_seconds, tone_seconds, frame_seconds);
  fs::remove_all(dir);
  fs::remove(video);
}

TEST(VideoFile, AGifHoldsEachPictureExactlyFromItsMachineTimeInHundredths) {
  const fs::path video =
      fs::temp_directory_path() / ("zanfly-" + std::to_string(::getpid()) + ".gif");
  // A new picture every three refreshes (five hundredths): every one is a frame of its own.
  const fs::path dir = recordGrowingBar(video, 3);
  const Decoded decoded = decodeVideo(video);
  const auto recorded = static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir / "frames"), fs::directory_iterator{}));
  ASSERT_EQ(decoded.frames.size(), recorded);
  for (const std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{57}, std::size_t{70}}) {
    // Frame k: the look at refresh 3k - 2 saw the bar grown at refresh 3k - 3 (frame 0: the
    // first look, at 0).
    const MachineTime at = k == 0 ? 0 : (3 * k - 2) * kDisplayRefreshCounts;
    const double hundredths = std::round(static_cast<double>(at) * 100.0 / kTimerInputHz);
    EXPECT_NEAR(decoded.frame_seconds[k], hundredths / 100.0, 1e-9) << k;
    EXPECT_TRUE(decoded.frames[k] == scaledUp(recordedFrameAt(dir, at))) << "frame " << k;
  }
  fs::remove_all(dir);
  fs::remove(video);
}

}  // namespace
}  // namespace zanfly
