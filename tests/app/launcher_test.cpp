// The zanfly command as a user runs it: options, exit statuses, and recordings that are the same
// bytes run after run under virtual time.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "support/files.hpp"
#include "support/shell_run.hpp"
#include "support/test_folder.hpp"

namespace {

namespace fs = std::filesystem;

using Result = zanfly::testing::ShellRun;

// zanfly with `args`, standard error with its output, no input.
Result runZanfly(const std::string& args, const std::string& environment = "") {
  return zanfly::testing::runShell(environment + " " + std::string(ZANFLY_BINARY_DIR) + "/zanfly " +
                                   args + " </dev/null 2>&1");
}

using zanfly::testing::readTree;

class Launcher : public ::testing::Test {
 protected:
  zanfly::testing::TestFolder folder_{"launcher"};
  const fs::path dir_ = folder_.path();
};

TEST_F(Launcher, TwoFastRecordedRunsWriteIdenticalBytes) {
  // What a command prints comes from the host (its files, the free space), outside the
  // machine: this run's interpreter cannot be started, so it ends with the report of error 53.
  const std::string options = "--display headless --fast --keys 2:a,3:Enter --record ";
  const std::string environment = "COMSPEC=/nonexistent";
  ASSERT_EQ(runZanfly(options + (dir_ / "one").string(), environment).status, 0);
  ASSERT_EQ(runZanfly(options + (dir_ / "two").string(), environment).status, 0);
  const auto one = readTree(dir_ / "one");
  const auto two = readTree(dir_ / "two");
  EXPECT_TRUE(one.contains("audio.wav"));
  EXPECT_TRUE(one.contains("frames/00000000.png"));
  EXPECT_GT(one.size(), 30U);
  EXPECT_TRUE(one == two) << "the two recordings differ";
}

TEST_F(Launcher, TheRecordedSoundIsTheSameAtEveryVolume) {
  // --volume is the live sound's level only: the WAV keeps the speaker's own.
  const std::string options = "--display headless --fast --keys 2:a,3:Enter --record ";
  std::map<std::string, std::string> wavs;
  for (const char* volume : {"0", "50", "100"}) {
    const fs::path dir = dir_ / volume;
    ASSERT_EQ(runZanfly(options + dir.string() + " --volume " + volume).status, 0) << volume;
    std::ifstream in(dir / "audio.wav", std::ios::binary);
    wavs[volume] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_GT(wavs["0"].size(), 100'000U);
  EXPECT_NE(wavs["0"].find_first_not_of('\0', 44), std::string::npos) << "the WAV is silent";
  EXPECT_TRUE(wavs["0"] == wavs["100"]);
  EXPECT_TRUE(wavs["50"] == wavs["100"]);
}

// What the emulated screen cannot tell gets one line on standard error; the program's own
// report stays on its screen and its status stays 0.
TEST_F(Launcher, HintsOnStandardErrorSayWhatWentWrongOutsideTheScreen) {
  // A zanfly with no interpreter beside it, nor where an installed one keeps it.
  const fs::path lonely = dir_ / "bin" / "zanfly";
  fs::create_directories(lonely.parent_path());
  fs::copy_file(fs::path(ZANFLY_BINARY_DIR) / "zanfly", lonely);
  struct Case {
    std::string command;
    int status;
    std::string hint;
  };
  const std::string run = " --display headless --fast --keys 1:a,2:Enter";
  const std::string zanfly = std::string(ZANFLY_BINARY_DIR) + "/zanfly";
  const Case cases[] = {
      {"env -u COMSPEC " + lonely.string() + run, 0,
       "zanfly: the bundled command interpreter zanfly-command is missing (looked for " +
           (dir_ / "bin" / "zanfly-command").string()},
      {"env COMSPEC=/nonexistent/COMMAND.COM " + zanfly + run, 0,
       "zanfly: the command interpreter /nonexistent/COMMAND.COM (named by COMSPEC) could not be "
       "started: No such file or directory"},
      {zanfly + run + " --record /proc/zanfly-cannot-be-here", 2,
       "zanfly: --record \"/proc/zanfly-cannot-be-here\": cannot make the folder"},
  };
  for (const Case& c : cases) {
    const Result result = zanfly::testing::runShell(c.command + " </dev/null 2>&1 >/dev/null");
    EXPECT_EQ(result.status, c.status) << c.command;
    EXPECT_TRUE(result.output.starts_with(c.hint)) << result.output;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
  }
}

TEST_F(Launcher, AFastRunWhoseKeysAreUsedUpStopsWithAMessage) {
  const Result result = runZanfly("--display headless --fast --keys 1:a");
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.output.find("key script is used up"), std::string::npos) << result.output;
}

struct LastScreenCase {
  const char* args;
  const char* shown;  // standard output: the last screen's text
};

// Headless, the screen the program left is told on standard output: a report stays as DOS left
// it for the next program; a clean end (the start-up screen, cleared) and a stopped run say
// nothing. The exit status stays the program's.
TEST_F(Launcher, HeadlessTellsTheLastScreensTextOnStandardOutput) {
  for (const LastScreenCase& c : {
           LastScreenCase{"--startup-mode 6", "Error 5 at pgm-ctr: 20\n"},
           LastScreenCase{"--adapter mono", "Error 5 at pgm-ctr: 50\n"},
           LastScreenCase{"--keys 1:a,2:b", ""},
       }) {
    const Result result = zanfly::testing::runShell(
        "COMSPEC=/bin/true " + std::string(ZANFLY_BINARY_DIR) +
        "/zanfly --display headless --fast " + c.args + " </dev/null 2>/dev/null");
    EXPECT_EQ(result.status, 0) << c.args;
    EXPECT_EQ(result.output, c.shown) << c.args;
  }
  const Result stopped = zanfly::testing::runShell(
      std::string(ZANFLY_BINARY_DIR) +
      "/zanfly --display headless --fast --keys 1:a </dev/null 2>/dev/null");
  EXPECT_NE(stopped.status, 0);
  EXPECT_EQ(stopped.output, "") << "the reveal of a stopped run is not told";
}

// The console takes machine time for a listing: one of 500 entries takes more than the key
// script's minute of grace, and the run still ends as the program does, not stopped.
TEST_F(Launcher, AListingLongerThanTheKeyScriptsGraceIsNotStopped) {
  for (int i = 0; i < 500; ++i) {
    std::ofstream(dir_ / ("F" + std::to_string(i) + ".TXT")) << "x";
  }
  const Result result = zanfly::testing::runShell(
      "env -u COMSPEC " + std::string(ZANFLY_BINARY_DIR) +
      "/zanfly --display headless --fast --keys 1:a,2:b --drive 'C=" + dir_.string() +
      "' </dev/null 2>&1");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output.find("used up"), std::string::npos) << result.output;
}

TEST_F(Launcher, BadOptionsGetOneLineAndStatus2) {
  for (const char* args :
       {"--bogus", "--dispaly headless", "--keys 1:Nokey", "--keys 1", "--display tv",
        "--startup-mode 9", "--adapter mono --startup-mode 3", "--record", "--display terminal",
        "--volume 101", "stray", "--video run.avi", "--video-scale 9",
        "--keys @/nonexistent/keys.txt", "--video /nonexistent/run.mp4"}) {
    const Result result = runZanfly(std::string("--display headless --fast ") + args);
    EXPECT_EQ(result.status, 2) << args;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
  }
}

TEST_F(Launcher, AWindowWithoutAGraphicalDisplayIsRefusedNotRunUnseen) {
  // No display named, and one named that nothing answers (where SDL goes on to try Wayland,
  // whose library has its own say): one line of zanfly's, and nothing of the libraries'.
  for (const std::string environment :
       {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
        "env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER DISPLAY=:89"}) {
    const Result result = runZanfly("--display window --no-sound", environment);
    EXPECT_EQ(result.status, 2) << result.output;
    EXPECT_EQ(result.output.rfind("zanfly: --display window", 0), 0U) << result.output;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
  }
}

TEST_F(Launcher, HelpAndVersionExitZero) {
  EXPECT_EQ(runZanfly("--help").status, 0);
  for (const char* args : {"--version", "-V", "--vers"}) {
    const Result version = runZanfly(args);
    EXPECT_EQ(version.status, 0) << args;
    EXPECT_TRUE(version.output.starts_with("zanfly " ZANFLY_VERSION "\n")) << version.output;
  }
}

// Under virtual time nothing waits for a person: a --fast run that shows itself needs a key
// script, and without one it is refused before anything opens (no window, no folder). The
// terminal's refusal is seen in a pseudo-terminal (terminal_pty_test).
TEST_F(Launcher, FastWithTheWindowButNoKeyScriptIsRefused) {
  const fs::path record = dir_ / "rec";
  const Result run = runZanfly("--display window --fast --record " + record.string());
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_NE(run.output.find("--fast needs --keys"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(record));
}

}  // namespace
