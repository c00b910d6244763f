// The real zanfly in a pseudo-terminal (support/terminal_run.hpp): what the screen shows, the
// keys that move the program on, and the terminal given back exactly as it was on every way out.
// These tests wait for the screen to reach a state (polling with a deadline), as a person would.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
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
#include <vector>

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

// The voluntary context switches (wake-ups) so far of process `pid`'s main thread and of all
// its other threads together.
struct Wakeups {
  long main = 0;
  long others = 0;
};
Wakeups wakeupsOf(const std::string& pid) {
  Wakeups wakeups;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + pid + "/task", error)) {
    std::istringstream status(readFile(task.path() / "status"));
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
        const long count = std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
        (task.path().filename() == pid ? wakeups.main : wakeups.others) += count;
      }
    }
  }
  return wakeups;
}

// With no sound to wait for, each of the alarm's pictures is shown by the machine thread's
// wake-up that drew it: the main thread, waiting for keys, is not woken 18 times a second too.
TEST_F(PtyRun, TheAlarmsPicturesDoNotWakeTheMainThread) {
  start();
  const bool warned = screenShows("GOTCHA!");
  skipWithoutTerminalFrontEnd();
  ASSERT_TRUE(warned) << screen();
  std::string pid = readFile(dir_ / "pid");
  pid.erase(pid.find_last_not_of("\n") + 1);
  const Wakeups before = wakeupsOf(pid);
  // Two seconds of passes, one a clock tick.
  ASSERT_TRUE(waitFor([&] { return wakeupsOf(pid).others >= before.others + 36; }));
  const Wakeups after = wakeupsOf(pid);
  EXPECT_LE(after.main - before.main, (after.others - before.others) / 4)
      << "main thread " << after.main - before.main << ", the others "
      << after.others - before.others;
  ASSERT_TRUE(waitFor([&] { return hasSymbols(row(kTop + 12)); })) << screen();
  press("x");
  ASSERT_TRUE(screenShows("K I D D I N G !")) << screen();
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

// A stop that comes right after `fg`, again and again: each time the run is stopped with the
// terminal given back (the main screen), never with the screen taken.
TEST_F(PtyRun, AStopRightAfterFgNeverLeavesTheScreenTaken) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer holds a signal back until the thread it came to reaches a point of its own
  // choosing and then runs the handler in place at that moment: the stop's handler, changed by
  // the stop before it, is not the one the signal came to.
  GTEST_SKIP() << "ThreadSanitizer changes when signals are handled";
#endif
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
  const auto stateOf = [](int process) {
    const std::string stat = readFile("/proc/" + std::to_string(process) + "/stat");
    const auto after_name = stat.rfind(')');
    return after_name != std::string::npos && stat.size() > after_name + 2 ? stat[after_name + 2]
                                                                           : '?';
  };
  const auto stoppedOnTheMainScreen = [&] {
    return waitFor([&] {
      return stateOf(pid) == 'T' &&
             run(tmux("display-message -p -t run '#{alternate_on}'")) == "0\n";
    });
  };
  for (int round = 0; round < 40; ++round) {
    ASSERT_EQ(::kill(pid, SIGTSTP), 0);
    ASSERT_TRUE(stoppedOnTheMainScreen()) << "round " << round << "\n" << screen();
    press("fg Enter");
    // A stop sent before the shell's continue would be dropped by it: the stop goes the moment
    // the run goes on, while it takes the terminal again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (stateOf(pid) == 'T' && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_EQ(::kill(pid, SIGTSTP), 0);
    ASSERT_TRUE(stoppedOnTheMainScreen()) << "round " << round << " after fg\n" << screen();
    press("fg Enter");
    ASSERT_TRUE(screenShows("GOTCHA!")) << "round " << round << "\n" << screen();
  }
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_TRUE(screenShows("ready$")) << screen();
}

// Started in the background the run stops when it would take the terminal, as a full-screen
// program does; `kill %1` then ends it, giving the terminal back from the background.
TEST_F(PtyRun, InTheBackgroundKillEndsTheStoppedRun) {
#if defined(__SANITIZE_THREAD__)
  // As for the stop right after `fg`: ThreadSanitizer runs the stop's and the continue's
  // handlers at moments of its own choosing, so the order this test pins down is not the one
  // the signals came in.
  GTEST_SKIP() << "ThreadSanitizer changes when signals are handled";
#endif
  run(
      tmux("-f /dev/null new-session -d -s run -x 100 -y 30 'TERM=xterm-256color PS1=ready\\$ "
           "bash --norc --noprofile -i'"));
  ASSERT_TRUE(screenShows("ready$"));
  press("'cd " + dir_.string() + "; stty -g > before; sh -c \"echo \\$\\$ > pid; exec " +
        zanflyBinary().string() + " --no-sound --display terminal\" &' Enter");
  ASSERT_TRUE(waitFor([&] { return fs::exists(dir_ / "pid") && !readFile(dir_ / "pid").empty(); }));
  const int pid = std::stoi(readFile(dir_ / "pid"));
  ASSERT_TRUE(screenShows("Stopped")) << screen();
  press("'kill %1' Enter");
  EXPECT_TRUE(waitFor([&] { return ::kill(pid, 0) != 0; })) << "still there\n" << screen();
  EXPECT_TRUE(screenShows("zanfly: stopped by SIGTERM")) << screen();
  press("'stty -g > after.tmp && mv after.tmp after' Enter");
  ASSERT_TRUE(waitFor([&] { return fs::exists(dir_ / "after"); }));
  EXPECT_EQ(readFile(dir_ / "after"), readFile(dir_ / "before"));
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

// A terminal that stops reading (a stalled connection, a pane nobody drains): the first
// SIGTERM still ends the run in order, with 143, however full the terminal is.
TEST(StalledTerminal, TheFirstSigtermEndsTheRunWhateverTheTerminalDoes) {
  if (!fs::exists(zanflyBinary())) {
    GTEST_SKIP() << zanflyBinary() << " is not built";
  }
  int master = -1;
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  const std::string binary = zanflyBinary().string();
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::execl(binary.c_str(), binary.c_str(), "--no-sound", "--display", "terminal",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Read until the program has shown its warning.
  std::string seen;
  const bool taken = zanfly::testing::pollUntil(
      [&] {
        char buffer[4096];
        pollfd readable{master, POLLIN, 0};
        while (::poll(&readable, 1, 0) > 0) {
          const ssize_t n = ::read(master, buffer, sizeof buffer);
          if (n <= 0) {
            break;
          }
          seen.append(buffer, static_cast<std::size_t>(n));
        }
        return seen.find("GOTCHA") != std::string::npos;
      },
      std::chrono::seconds(30));
  // The terminal's output suspended (as flow control or a stuck connection does): every write
  // of the program to it waits from now on.
  const int slave = taken ? ::open(::ptsname(master), O_RDWR | O_NOCTTY) : -1;
  const bool stalled = slave >= 0 && ::tcflow(slave, TCOOFF) == 0;
  ::kill(pid, SIGTERM);
  int status = 0;
  const bool ended = zanfly::testing::pollUntil(
      [&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(8));
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  if (slave >= 0) {
    ::close(slave);
  }
  ::close(master);
  ASSERT_TRUE(taken) << seen.size() << " bytes seen";
  EXPECT_TRUE(stalled);
  ASSERT_TRUE(ended) << "the first SIGTERM did not end the run";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
}

// tmux takes an APC string (the kitty graphics query) as the pane's title: nothing the run
// asks the terminal is left behind as one.
TEST_F(PtyRun, TheTerminalsQueriesLeaveNoTitleBehind) {
  start("", kColumns, kRows, "--no-sound --display terminal --fast --keys 1:a,2:b");
  EXPECT_EQ(status(), "0\n");
  const std::string title = run(tmux("display-message -p -t run '#{pane_title}'"));
  EXPECT_EQ(title.find("Gi="), std::string::npos) << title;
}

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

struct LastScreenCase {
  const char* options;
  const char* report;
};

// A report of a run-time error in a graphics start-up mode or on a monochrome adapter stays on
// the normal screen after the end, as DOS left it to the prompt; the status stays 0.
TEST_F(PtyRun, AReportInAnyStartUpModeStaysOnTheNormalScreen) {
  for (const LastScreenCase& c : {LastScreenCase{"--startup-mode 6", "Error 5 at pgm-ctr: 20"},
                                  LastScreenCase{"--adapter mono", "Error 5 at pgm-ctr: 50"}}) {
    fs::remove(dir_ / "status");
    fs::remove(dir_ / "after");
    start("", kColumns, kRows, std::string("--no-sound --display terminal ") + c.options);
    EXPECT_EQ(status(), "0\n") << c.options;
    skipWithoutTerminalFrontEnd();
    EXPECT_TRUE(screenShows(c.report)) << c.options << "\n" << screen();
    expectTerminalModesGivenBack();
    zanfly::testing::killTmuxServer("tmux -L " + socket_);
  }
}

// A clean end restores the cleared start-up screen: nothing of the run is printed after it.
TEST_F(PtyRun, ACleanEndLeavesNothingOnTheNormalScreen) {
  std::ofstream(dir_ / "quiet.sh") << "#!/bin/sh\nprintf 'QUIET LISTING\\r\\n'\n";
  fs::permissions(dir_ / "quiet.sh", fs::perms::owner_all);
  start("COMSPEC=" + (dir_ / "quiet.sh").string());
  const bool warned = screenShows("GOTCHA!");
  skipWithoutTerminalFrontEnd();
  ASSERT_TRUE(warned) << screen();
  press("x");
  ASSERT_TRUE(screenShows("K I D D I N G")) << screen();
  press("y");
  EXPECT_EQ(status(), "0\n");
  expectTerminalModesGivenBack();
  const std::string after = screen();
  EXPECT_EQ(after.find("QUIET"), std::string::npos) << after;
  EXPECT_EQ(after.find("KIDDING"), std::string::npos) << after;
}

// An interpreter that writes a line and waits for it to be seen before it writes the next: each
// line shows within the front end's next refresh, not at its idle look once a second (six lines
// would take five seconds or more).
TEST_F(PtyRun, ACommandsLinesShowAsTheyAreWritten) {
  std::ofstream(dir_ / "lines.sh") << "#!/bin/sh\n"
                                   << "[ \"$2\" = dir ] || exit 0\n"
                                   << "i=1\n"
                                   << "while [ $i -le 6 ]; do\n"
                                   << "  printf 'line %d\\n' $i\n"
                                   << "  while [ ! -e \"$ACK_DIR/ack$i\" ]; do sleep 0.01; done\n"
                                   << "  i=$((i + 1))\n"
                                   << "done\n";
  fs::permissions(dir_ / "lines.sh", fs::perms::owner_all);
  start("COMSPEC=" + (dir_ / "lines.sh").string() + " ACK_DIR=" + dir_.string());
  const bool warned = screenShows("GOTCHA!");
  skipWithoutTerminalFrontEnd();
  ASSERT_TRUE(warned) << screen();
  press("x");
  ASSERT_TRUE(screenShows("K I D D I N G")) << screen();
  press("y");
  // The 40-column screen shows each cell two terminal cells wide: "l i n e   1".
  const auto wide = [](const std::string& text) {
    std::string shown;
    for (const char c : text) {
      shown += shown.empty() ? std::string(1, c) : std::string(" ") + c;
    }
    return shown;
  };
  ASSERT_TRUE(screenShows(wide("line 1"))) << screen();
  const auto first = std::chrono::steady_clock::now();
  std::string shown;  // the screen with all six lines, before the last one is acknowledged
  for (int i = 1; i <= 6; ++i) {
    ASSERT_TRUE(screenShows(wide("line " + std::to_string(i)))) << screen();
    shown = screen();
    std::ofstream(dir_ / ("ack" + std::to_string(i))).put('\n');
  }
  EXPECT_LT(std::chrono::steady_clock::now() - first, std::chrono::seconds(3));
  // A host program's bare line feeds start new lines: each line at the start of its row.
  std::vector<int> columns;
  std::istringstream rows(shown);
  for (std::string line; std::getline(rows, line);) {
    if (line.find(wide("line")) != std::string::npos) {
      columns.push_back(columnOf(line, wide("line")));
    }
  }
  ASSERT_EQ(columns.size(), 6U) << shown;
  EXPECT_TRUE(std::all_of(columns.begin(), columns.end(), [&](int c) { return c == columns[0]; }))
      << shown;
  EXPECT_EQ(status(), "0\n");
}

}  // namespace
}  // namespace zanfly
