// A whole --fast run of zanfly as a user starts it, with a fixture directory as drive C: and
// the working directory below its root: the program's two commands run through the bundled
// interpreter, the recording keeps the screen the listing left, and the run ends in the cleared
// start-up text mode with status 0. A host COMSPEC naming no file ends in the error report.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/recording/png_writer.hpp"
#include "machine/cp437_font.hpp"
#include "machine/teletype_costs.hpp"
#include "support/fixture_drive.hpp"
#include "support/shell_run.hpp"

namespace zanfly {
namespace {

namespace fs = std::filesystem;

using testing::FixtureDrive;

// The text in the 40-column picture's row `row`: each 8x8 cell read against the font, a pixel
// lit where it differs from `background`; '?' for a cell that is no glyph.
std::string pictureRow(const RgbImage& image, int row, std::uint32_t background) {
  std::string text;
  const auto& font = cp437Font();
  for (int column = 0; column < image.width / 8; ++column) {
    Glyph bits{};
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        if (image.rgbAt(column * 8 + x, row * 8 + y) != background) {
          bits[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
        }
      }
    }
    const auto found = std::find(font.begin(), font.end(), bits);
    const auto c = found == font.end() ? '?' : static_cast<char>(found - font.begin());
    text += c == 0 ? ' ' : c;
  }
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text;
}

using ZanflyRun = testing::ShellRun;

// zanfly started from `working_dir` with no COMSPEC of the host's, so that the bundled
// interpreter is the one used, and the zone fixed for the listing's times.
ZanflyRun runZanflyIn(const fs::path& working_dir, const std::string& args,
                      const std::string& comspec = "-u COMSPEC") {
  const std::string command = "cd '" + working_dir.string() + "' && env " + comspec + " TZ=UTC0 '" +
                              std::string(ZANFLY_BINARY_DIR) + "/zanfly' " + args +
                              " </dev/null 2>&1";
  return testing::runShell(command);
}

TEST(Commands, FastRecordedRunListsTheDrivesRootAndEndsInTheClearedStartupMode) {
  const fs::path base =
      fs::temp_directory_path() / ("zanfly-commands-" + std::to_string(::getpid()));
  fs::remove_all(base);
  FixtureDrive fixture(base / "drive");
  const fs::path record = base / "record";
  const ZanflyRun run =
      runZanflyIn(fixture.root() / "sub",
                  "--display headless --fast --keys 2:a,3:Enter --record '" + record.string() +
                      "' --drive 'C=" + fixture.root().string() + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  // Only the recording's closing line: nothing of the children reaches the host.
  EXPECT_TRUE(run.output.starts_with("zanfly: recorded ")) << run.output;
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;

  std::map<std::uint64_t, fs::path> frames;  // by machine time in ms
  for (const auto& entry : fs::directory_iterator(record / "frames")) {
    frames[std::stoull(entry.path().stem().string())] = entry.path();
  }
  ASSERT_FALSE(frames.empty());

  // The last frame: the start-up text mode, cleared.
  const RgbImage last = readPng(frames.rbegin()->second);
  EXPECT_EQ(last.width, 640);
  EXPECT_TRUE(std::all_of(last.rgb.begin(), last.rgb.end(), [](std::uint8_t v) { return v == 0; }))
      << "the last frame is all black";

  // A frame shows the root's listing, not sub's: the second command saw the first one's cd.
  const std::vector<std::string> listing = FixtureDrive::rootListing();
  std::optional<std::uint64_t> shown_at_ms;
  for (const auto& [ms, path] : frames) {
    const RgbImage picture = readPng(path);
    if (picture.width != 320) {
      continue;
    }
    const std::uint32_t background = picture.rgbAt(0, 0);
    for (int row = 0; row + static_cast<int>(listing.size()) <= 25; ++row) {
      bool all = true;
      for (std::size_t i = 0; i < listing.size() && all; ++i) {
        all = pictureRow(picture, row + static_cast<int>(i), background) == listing[i];
      }
      if (all) {
        shown_at_ms = ms;
        break;
      }
    }
    if (shown_at_ms) {
      break;
    }
  }
  ASSERT_TRUE(shown_at_ms) << "no recorded frame shows the listing of C:\\";
  // The console draws the listing at the period's pace after the Enter at 3 s (and the clock
  // tick that stopping the tones waits for): it is whole no sooner than its glyphs took, and no
  // later than its glyphs, its line ends and a scroll for each line (three more lines of slack)
  // took, and a refresh.
  const TeletypeCosts costs = teletypeCosts(*adapterModeInfo(4));
  MachineTime glyphs = 0;
  for (const std::string& line : listing) {
    glyphs += line.size();
  }
  const MachineTime lines = listing.size() + 3;
  EXPECT_GE(*shown_at_ms, 3000U + millisecondsFromCounts(glyphs * costs.glyph_counts));
  EXPECT_LE(*shown_at_ms,
            3000U + 60U + 17U +
                millisecondsFromCounts(glyphs * costs.glyph_counts +
                                       lines * (2 * costs.control_counts + costs.scroll_counts)));
  fs::remove_all(base);
}

struct MissingCase {
  const char* comspec;
  const char* report;
};

TEST(Commands, HostComspecNamingNoFileIsUsedAsItStandsAndReported) {
  const fs::path base =
      fs::temp_directory_path() / ("zanfly-comspec-" + std::to_string(::getpid()));
  for (const MissingCase& c :
       {MissingCase{"/nonexistent", "Error 53 at pgm-ctr: 330"},
        MissingCase{"/nonexistent/zanfly-command", "Error 76 at pgm-ctr: 330"}}) {
    fs::remove_all(base);
    fs::create_directories(base);
    const ZanflyRun run = runZanflyIn(base,
                                      "--display headless --fast --keys 2:a,3:Enter --record '" +
                                          (base / "record").string() + "'",
                                      std::string("COMSPEC=") + c.comspec);
    EXPECT_EQ(run.status, 0) << c.comspec << ": " << run.output;
    std::map<std::uint64_t, fs::path> frames;
    for (const auto& entry : fs::directory_iterator(base / "record" / "frames")) {
      frames[std::stoull(entry.path().stem().string())] = entry.path();
    }
    ASSERT_FALSE(frames.empty());
    const RgbImage last = readPng(frames.rbegin()->second);
    bool reported = false;
    for (int row = 0; row < 25; ++row) {
      reported = reported || pictureRow(last, row, 0) == c.report;
    }
    EXPECT_TRUE(reported) << c.comspec << ": the last frame holds \"" << c.report << "\"";
  }
  fs::remove_all(base);
}

}  // namespace
}  // namespace zanfly
