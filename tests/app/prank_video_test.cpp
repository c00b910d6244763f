// The prank's whole --fast run recorded as frames and as a video at once, the video decoded back:
// every picture the machine showed is in it, the listing that "dir" draws at the console's pace
// too, the run's last picture (the start-up screen put back at the end) is the video's last,
// held; and a GIF shows only the colours of each
// picture's own mode, all of them CGA colours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/recording/png_writer.hpp"
#include "machine/cga_look.hpp"
#include "machine/machine_time.hpp"
#include "machine/teletype_costs.hpp"
#include "support/fixture_drive.hpp"
#include "support/shell_run.hpp"
#include "support/video_decoding.hpp"

namespace zanfly {
namespace {

namespace fs = std::filesystem;

using testing::Decoded;
using testing::FixtureDrive;
using testing::meanDifference;
using testing::scaledUp;

// The last picture is held at least half a second: this many refreshes.
constexpr std::size_t kFinalHoldRefreshes = 30;

// One run: the recorded frames in order of their names, and the video decoded back.
struct RecordedRun {
  std::vector<RgbImage> frames;
  Decoded video;
};

RecordedRun recordPrank(const std::string& extension) {
  const fs::path base =
      fs::temp_directory_path() / ("zanfly-prank-video-" + std::to_string(::getpid()) + extension);
  fs::remove_all(base);
  RecordedRun run;
  {
    FixtureDrive drive(base / "drive");
    const fs::path video = base / ("run" + extension);
    const auto shell =
        testing::runShell("env -u COMSPEC TZ=UTC0 '" + std::string(ZANFLY_BINARY_DIR) +
                          "/zanfly' --display headless --fast --keys 3:a,5:Enter --drive 'C=" +
                          drive.root().string() + "' --record '" + (base / "record").string() +
                          "' --video '" + video.string() + "' </dev/null 2>&1");
    EXPECT_EQ(shell.status, 0) << shell.output;
    std::map<std::string, fs::path> names;
    for (const auto& entry : fs::directory_iterator(base / "record" / "frames")) {
      names[entry.path().filename().string()] = entry.path();
    }
    for (const auto& [name, path] : names) {
      run.frames.push_back(readPng(path));
    }
    run.video = testing::decodeVideo(video);
  }
  fs::remove_all(base);
  return run;
}

std::set<std::uint32_t> colorsOf(const RgbImage& image) {
  std::set<std::uint32_t> colors;
  for (std::size_t at = 0; at + 2 < image.rgb.size(); at += 3) {
    colors.insert(std::uint32_t{image.rgb[at]} << 16 | std::uint32_t{image.rgb[at + 1]} << 8 |
                  image.rgb[at + 2]);
  }
  return colors;
}

// The recorded picture that `frame` shows within the codec's loss: the nearest one, which is
// near; frames.size() when none is.
std::size_t nearestPicture(const RgbImage& frame, const std::vector<RgbImage>& frames) {
  std::size_t nearest = frames.size();
  double least = 8.0;  // a mean loss above this is not the picture any more
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const double difference = meanDifference(frame, scaledUp(frames[k]));
    if (difference < least) {
      least = difference;
      nearest = k;
    }
  }
  return nearest;
}

TEST(PrankVideo, AGifShowsEveryRecordedPictureInOrderInItsModesCgaColours) {
  const RecordedRun run = recordPrank(".gif");
  ASSERT_GE(run.frames.size(), 3U);
  ASSERT_EQ(run.video.frames.size(), run.frames.size());
  std::set<std::uint32_t> cga;
  for (int c = 0; c < 16; ++c) {
    cga.insert(cgaColorRgb(c));
  }
  for (std::size_t k = 0; k < run.frames.size(); ++k) {
    const std::set<std::uint32_t> shown = colorsOf(run.video.frames[k]);
    const std::set<std::uint32_t> own = colorsOf(run.frames[k]);
    EXPECT_TRUE(std::includes(own.begin(), own.end(), shown.begin(), shown.end()))
        << "frame " << k << " shows a colour its picture does not have";
    EXPECT_TRUE(std::includes(cga.begin(), cga.end(), shown.begin(), shown.end()))
        << "frame " << k << " shows a colour that is not a CGA colour";
    EXPECT_TRUE(run.video.frames[k] == scaledUp(run.frames[k])) << "frame " << k;
    if (k > 0) {
      EXPECT_GE(run.video.frame_seconds[k] - run.video.frame_seconds[k - 1], 0.02 - 1e-9)
          << "frame " << k << " follows the one before too soon for a player to show it";
    }
  }
  // The listing takes the machine time its drawing took after the Enter at 5 s: the start-up
  // screen comes no sooner than the listing's glyphs took.
  MachineTime glyphs = 0;
  for (const std::string& line : FixtureDrive::rootListing()) {
    glyphs += line.size();
  }
  const double glyph_seconds =
      static_cast<double>(glyphs * teletypeCosts(*adapterModeInfo(4)).glyph_counts) /
      static_cast<double>(kTimerInputHz);
  EXPECT_GE(run.video.frame_seconds.back(), 5.0 + glyph_seconds);
}

TEST(PrankVideo, AnMp4ShowsTheListingAndEndsOnTheStartupScreenHeld) {
  const RecordedRun run = recordPrank(".mp4");
  ASSERT_GE(run.frames.size(), 3U);
  const RgbImage last = scaledUp(run.frames.back());
  const RgbImage listing = scaledUp(run.frames[run.frames.size() - 2]);
  ASSERT_GT(meanDifference(listing, last), 10.0);
  const double refresh_seconds = static_cast<double>(kDisplayRefreshCounts) / kTimerInputHz;
  EXPECT_NEAR(run.video.frame_seconds.back(),
              static_cast<double>(run.video.frames.size() - 1) * refresh_seconds, 1e-3);
  const auto shows = [&run](std::size_t frame, std::size_t picture) {
    const std::size_t nearest = nearestPicture(run.video.frames[frame], run.frames);
    return nearest < run.frames.size() && run.frames[nearest] == run.frames[picture];
  };
  // The listing is drawn at the console's pace from the Enter at 5 s on: refreshes after that
  // show it growing until it is whole, then the start-up screen follows, held half a second.
  const std::size_t first = (5 * kTimerInputHz + kDisplayRefreshCounts - 1) / kDisplayRefreshCounts;
  std::size_t whole = run.video.frames.size();
  for (std::size_t k = first; k < run.video.frames.size() && whole == run.video.frames.size();
       ++k) {
    whole = shows(k, run.frames.size() - 2) ? k : whole;
  }
  ASSERT_LT(whole, run.video.frames.size()) << "the whole listing has its frame";
  EXPECT_GT(whole, first + 10) << "the listing takes a visible while";
  EXPECT_FALSE(shows(whole - 5, run.frames.size() - 2)) << "a while before, it was not whole";
  // The whole listing stays while its last line's work is done, then the start-up screen.
  ASSERT_GE(run.video.frames.size(), whole + 1 + kFinalHoldRefreshes);
  for (std::size_t k = whole + 1; k < run.video.frames.size(); ++k) {
    const bool restored = meanDifference(run.video.frames[k], last) < 3.0;
    EXPECT_TRUE(restored || shows(k, run.frames.size() - 2)) << "frame " << k;
    EXPECT_TRUE(restored || k + kFinalHoldRefreshes < run.video.frames.size()) << "frame " << k;
  }
}

}  // namespace
}  // namespace zanfly
