// The real zanfly in a pseudo-terminal (support/terminal_run.hpp): what the screen shows, the
// keys that move the program on, and the terminal given back exactly as it was on every way out.
// These tests wait for the screen to reach a state (polling with a deadline), as a person would.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/terminal_run.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

namespace zanfly {
namespace {

namespace fs = std::filesystem;

// Whether `text` (UTF-8) holds a block element or braille pattern, U+2580 to U+259F (E2 96 80
// to E2 96 9F) or U+2800 to U+28FF (E2 A0 80 to E2 A3 BF).
bool hasSymbols(std::string_view text) {
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    const auto second = static_cast<unsigned char>(text[i + 1]);
    const auto third = static_cast<unsigned char>(text[i + 2]);
    if (text[i] == '\xe2' && ((second >= 0xA0 && second <= 0xA3) ||
                              (second == 0x96 && third >= 0x80 && third <= 0x9F))) {
      return true;
    }
  }
  return false;
}

// The terminal column (from 0) where `needle` starts in the UTF-8 row `text`; -1 if nowhere.
int columnOf(std::string_view text, std::string_view needle) {
  const auto at = text.find(needle);
  if (at == std::string_view::npos) {
    return -1;
  }
  int column = 0;
  for (std::size_t i = 0; i < at; ++i) {
    column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 ? 1 : 0;
  }
  return column;
}

using zanfly::testing::readFile;
using zanfly::testing::TerminalRun;

fs::path zanflyBinary() {
  return zanfly::testing::zanflyUnderTest();
}

// A 100x30 terminal running zanfly (TerminalRun).
class PtyRun : public ::testing::Test, protected TerminalRun {
 protected:
  static constexpr int kColumns = 100;
  static constexpr int kRows = 30;
  // The grid's first row on a 100x30 terminal: (30 - 25) / 2.
  static constexpr int kTop = 2;

  PtyRun() : TerminalRun("pty") {}

  void SetUp() override {
    if (const auto why = whyNotRunnable()) {
      GTEST_SKIP() << *why;
    }
  }

  void start(const std::string& environment = "", int columns = kColumns, int rows = kRows,
             const std::string& options = "--no-sound --display terminal") {
    TerminalRun::start(environment, columns, rows, options);
  }

  void skipWithoutTerminalFrontEnd() {
    if (screen().find("not part of this build") != std::string::npos) {
      GTEST_SKIP() << "this zanfly has no terminal front end";
    }
  }
};

TEST_F(PtyRun, WarningAsTextAmidBrailleCirclesThenRevealThenExitZero) {
  start();
  const bool warned = screenShows("GOTCHA!");
  skipWithoutTerminalFrontEnd();
  ASSERT_TRUE(warned) << screen();
  // Grid rows 12 and 15 carry the warning's words as text.
  EXPECT_NE(row(kTop + 11).find("HAHAHAHAH!!!"), std::string::npos) << screen();
  EXPECT_NE(row(kTop + 14).find("DESTROYING"), std::string::npos) << screen();
  // The circles around it are block and braille symbols.
  ASSERT_TRUE(waitFor([&] { return hasSymbols(row(kTop + 12)); })) << screen();
  press("x");
  ASSERT_TRUE(screenShows("K I D D I N G !")) << screen();
  EXPECT_TRUE(screenShows("w a t c h   t h e m   s q u i r m !")) << screen();
  press("y");
  EXPECT_EQ(status(), "0\n");
  expectTerminalModesGivenBack();
}

// Virtual time does not wait for a person: in the terminal --fast needs a key script, which
// then drives the run to its normal end (the screen kept on the way is the program's).
TEST_F(PtyRun, FastWithoutAKeyScriptIsRefusedAndAScriptedFastRunEndsNormally) {
  start("", kColumns, kRows, "--no-sound --display terminal --fast 2>refusal");
  ASSERT_EQ(status(), "2\n");
  EXPECT_NE(readFile(dir_ / "refusal").find("--fast needs --keys"), std::string::npos)
      << readFile(dir_ / "refusal");
  expectTerminalModesGivenBack();
}

TEST_F(PtyRun, AScriptedFastRunInTheTerminalEndsNormally) {
  start("", kColumns, kRows, "--no-sound --display terminal --fast --keys 0.5:x,1:y");
  EXPECT_EQ(status(), "0\n") << screen();
  expectTerminalModesGivenBack();
}

TEST_F(PtyRun, ResizedTerminalIsRedrawnCentredAtOnce) {
  start();
  const bool warned = screenShows("GOTCHA!");
  skipWithoutTerminalFrontEnd();
  ASSERT_TRUE(warned) << screen();
  run(tmux("resize-window -t run -x 120 -y 40"));
  // 120x40: the grid's row 12 is terminal row 7 + 11, and its column 25 terminal column 20 + 24.
  ASSERT_TRUE(waitFor([&] { return row(7 + 11).find("HAHAHAHAH!!!") != std::string::npos; }))
      << screen();
  EXPECT_EQ(columnOf(row(7 + 11), "GOTCHA!"), 20 + 28);
  run(tmux("resize-window -t run -x 60 -y 20"));
  // The part of the screen that holds the most: the warning, and nothing written over it.
  ASSERT_TRUE(waitFor([&] {
    const std::string shown = screen();
    return shown.find("GOTCHA!") != std::string::npos &&
           shown.find("HAHAHAHAH!!!") != std::string::npos;
  })) << screen();
  EXPECT_EQ(screen().find("zanfly"), std::string::npos) << screen();
}

// The most common size: the screen's emptiest row left out, nothing over the picture during the
// run, and one line about it on the normal screen after the end.
TEST_F(PtyRun, TerminalOneRowShortShowsNothingOverThePictureAndOneLineAfterTheEnd) {
  start("", 80, 24);
  const bool warned = screenShows("GOTCHA!");
  skipWithoutTerminalFrontEnd();
  ASSERT_TRUE(warned) << screen();
  EXPECT_TRUE(screenShows("DESTROYING")) << screen();
  EXPECT_EQ(screen().find("zanfly"), std::string::npos) << screen();
  press("x");
  ASSERT_TRUE(screenShows("K I D D I N G")) << screen();
  EXPECT_EQ(screen().find("zanfly"), std::string::npos) << screen();
  press("y");
  EXPECT_EQ(status(), "0\n");
  const std::string after = screen();
  const std::string line = "zanfly: the 80x24 terminal showed 24 of the screen's 25 rows";
  ASSERT_NE(after.find(line), std::string::npos) << after;
  EXPECT_EQ(after.find("zanfly:", after.find(line) + 1), std::string::npos) << after;
  expectTerminalModesGivenBack();
}

TEST_F(PtyRun, TerminalThatCannotPlaceTheCursorIsRefused) {
  start("TERM=dumb", 140, 30);
  EXPECT_EQ(status(), "2\n");
  const std::string shown = screen();
  EXPECT_NE(shown.find("zanfly: this terminal (TERM=dumb) cannot place the cursor: use --display "
                       "window or --display headless"),
            std::string::npos)
      << shown;
  expectTerminalModesGivenBack();
}

// A stop needs a shell with job control: in the script's process group, orphaned as it is, the
// system ignores stops, and zanfly takes the terminal straight back.
TEST_F(PtyRun, StopFromOutsideLendsTheTerminalToTheShellUntilContinued) {
  run(
      tmux("-f /dev/null new-session -d -s run -x 100 -y 30 'TERM=xterm-256color PS1=ready\\$ "
           "bash --norc --noprofile -i'"));
  ASSERT_TRUE(screenShows("ready$"));
  press("'cd " + dir_.string() + "; sh -c \"echo \\$\\$ > pid; exec " + zanflyBinary().string() +
        " --no-sound --display terminal\"' Enter");
  const bool warned = screenShows("GOTCHA!");
  skipWithoutTerminalFrontEnd();
  ASSERT_TRUE(warned) << screen();
  const int pid = std::stoi(readFile(dir_ / "pid"));
  ASSERT_EQ(::kill(pid, SIGTSTP), 0);
  EXPECT_TRUE(screenShows("Stopped")) << screen();
  EXPECT_EQ(screen().find("GOTCHA"), std::string::npos) << screen();
  press("fg Enter");
  EXPECT_TRUE(screenShows("GOTCHA!")) << screen();
  press("x");
  ASSERT_TRUE(screenShows("K I D D I N G")) << screen();
  press("y");
  EXPECT_TRUE(waitFor([&] {
    return screen().find("GOTCHA") == std::string::npos &&
           screen().find("K I D D") == std::string::npos;
  })) << screen();
}

class PtySignal : public PtyRun, public ::testing::WithParamInterface<int> {};

TEST_P(PtySignal, TerminalIsGivenBackWhenASignalEndsTheAlarm) {
  start();
  const bool warned = screenShows("GOTCHA!");
  skipWithoutTerminalFrontEnd();
  ASSERT_TRUE(warned) << screen();
  const int pid = std::stoi(readFile(dir_ / "pid"));
  ASSERT_EQ(::kill(pid, GetParam()), 0);
  EXPECT_EQ(status(), std::to_string(128 + GetParam()) + "\n");
  expectTerminalModesGivenBack();
  // Back on the normal screen: the warning has gone with the alternate screen.
  EXPECT_EQ(screen().find("GOTCHA"), std::string::npos) << screen();
  EXPECT_EQ(run(tmux("display-message -p -t run '#{alternate_on} #{cursor_flag}'")), "0 1\n")
      << "the main screen and the cursor shown";
}

// Every signal whose default action ends the process: the three that stop the run in order and
// the rest, which end it at once.
INSTANTIATE_TEST_SUITE_P(Signals, PtySignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP,
                                           SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
                                           SIGPIPE, SIGALRM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                           SIGPROF, SIGIO, SIGPWR, SIGSYS, SIGRTMIN, SIGRTMAX),
                         [](const auto& param_info) {
                           const char* name = sigabbrev_np(param_info.param);
                           return name != nullptr ? std::string(name)
                                                  : "RT" + std::to_string(param_info.param);
                         });

TEST_F(PtyRun, RunTimeErrorReportStaysReadableOnTheNormalScreen) {
  // No interpreter where COMSPEC points: the first command ends the program with a report.
  start("COMSPEC=/nonexistent/COMMAND.COM");
  const bool warned = screenShows("GOTCHA!");
  skipWithoutTerminalFrontEnd();
  ASSERT_TRUE(warned) << screen();
  press("x");
  ASSERT_TRUE(screenShows("K I D D I N G")) << screen();
  press("y");
  status();
  expectTerminalModesGivenBack();
  EXPECT_NE(screen().find("Error"), std::string::npos) << screen();
}

}  // namespace
}  // namespace zanfly
