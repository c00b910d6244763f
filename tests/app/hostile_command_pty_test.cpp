// The real zanfly in a pseudo-terminal (support/terminal_run.hpp) with a command interpreter that
// will not end by itself (tests/host/command_process/fixtures/hostile_child.sh): under real time
// and --fast, Ctrl-C ends each command and the program goes on to its end, and SIGTERM stops the
// run; either way nothing of the commands is left running and the terminal is as it was found.
// These tests wait for states with generous deadlines; they do not time anything.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/files.hpp"
#include "support/hostile_processes.hpp"
#include "support/terminal_run.hpp"

namespace zanfly {
namespace {

namespace fs = std::filesystem;

const fs::path kHostileChild = fs::path(__FILE__).parent_path().parent_path() /
                               "host/command_process/fixtures/hostile_child.sh";

enum class Ending { kCtrlC, kSigterm };

using zanfly::testing::readFile;

class HostileCommand
    : public ::testing::TestWithParam<std::tuple<const char*, Ending, bool /*fast*/>>,
      protected testing::TerminalRun {
 protected:
  HostileCommand() : TerminalRun("hostile-pty") {}

  void SetUp() override {
    if (const auto why = whyNotRunnable()) {
      GTEST_SKIP() << *why;
    }
    const auto& [mode, ending, fast] = GetParam();
    start(std::string("HOSTILE_MODE=") + mode + " HOSTILE_PIDS='" + pids().string() +
              "' COMSPEC='" + kHostileChild.string() + "'",
          100, 30,
          std::string("--no-sound --display terminal") + (fast ? " --fast --keys 1:x,2:y" : ""));
  }

  void TearDown() override {
    testing::killMarked(pids());  // a failed test leaves nothing behind either
  }

  fs::path pids() const { return dir_ / "pids"; }
  fs::path ready() const { return dir_ / "pids.ready"; }

  // Waits for a command to hold on, and takes the sign away for the next one.
  bool commandHoldsOn() const {
    if (!waitFor([&] { return fs::exists(ready()); })) {
      return false;
    }
    fs::remove(ready());
    return true;
  }
};

TEST_P(HostileCommand, EndsByCtrlCOrAStopWithNothingLeftAndTheTerminalAsFound) {
  const auto& [mode, ending, fast] = GetParam();
  if (!fast) {
    ASSERT_TRUE(screenShows("GOTCHA!")) << screen();
    press("x");
    ASSERT_TRUE(screenShows("K I D D I N G")) << screen();
    press("y");
  }
  ASSERT_TRUE(commandHoldsOn()) << "the first command " << mode << " did not start\n" << screen();
  if (ending == Ending::kCtrlC) {
    press("C-c");
    // The program goes on with its next step: the second command, which holds on too.
    ASSERT_TRUE(commandHoldsOn()) << "the second command did not start\n" << screen();
    press("C-c");
    ASSERT_TRUE(ended()) << screen();
    EXPECT_EQ(readFile(dir_ / "status"), "0\n");
  } else {
    ASSERT_EQ(::kill(std::stoi(readFile(dir_ / "pid")), SIGTERM), 0);
    ASSERT_TRUE(ended()) << screen();
    EXPECT_EQ(readFile(dir_ / "status"), std::to_string(128 + SIGTERM) + "\n");
  }
  const std::vector<int> noted = testing::notedPids(pids());
  for (const int pid : noted) {
    EXPECT_FALSE(testing::runsMarked(pid, testing::hostileMark(pids())))
        << "process " << pid << " of " << mode << " is left";
  }
  EXPECT_FALSE(noted.empty());
  EXPECT_EQ(readFile(dir_ / "after"), readFile(dir_ / "before"));
  EXPECT_EQ(run(tmux("display-message -p -t run '#{alternate_on} #{cursor_flag}'")), "0 1\n");
}

std::string caseName(const ::testing::TestParamInfo<HostileCommand::ParamType>& info) {
  std::string name = std::get<0>(info.param);
  for (char& c : name) {
    c = c == '-' ? '_' : c;
  }
  name += std::get<1>(info.param) == Ending::kCtrlC ? "_CtrlC" : "_Sigterm";
  return name + (std::get<2>(info.param) ? "_Fast" : "_RealTime");
}

INSTANTIATE_TEST_SUITE_P(Table, HostileCommand,
                         ::testing::Combine(::testing::Values("sleeps", "reads", "ignores-term",
                                                              "closed-output", "writing-grandchild",
                                                              "setsid-grandchild", "table-flood",
                                                              "opens-tty"),
                                            ::testing::Values(Ending::kCtrlC, Ending::kSigterm),
                                            ::testing::Values(false, true)),
                         caseName);

// zanfly killed by SIGKILL (or by the OOM killer) while a command runs: nothing is left to end
// the command in order, so the command dies with it. What the command started itself lives on
// (the README says so); it is not looked at here.
class HostileCommandKilled : public HostileCommand {};

TEST_P(HostileCommandKilled, ACommandDoesNotOutliveZanflyKilledBySigkill) {
  const auto& mode = std::get<0>(GetParam());
  ASSERT_TRUE(commandHoldsOn()) << "the first command " << mode << " did not start\n" << screen();
  const std::vector<int> noted = testing::notedPids(pids());
  ASSERT_FALSE(noted.empty());
  ASSERT_EQ(::kill(std::stoi(readFile(dir_ / "pid")), SIGKILL), 0);
  ASSERT_TRUE(ended()) << screen();
  EXPECT_EQ(readFile(dir_ / "status"), std::to_string(128 + SIGKILL) + "\n");
  EXPECT_TRUE(waitFor([&] { return !testing::runsMarked(noted[0], testing::hostileMark(pids())); }))
      << "the command " << noted[0] << " (" << mode << ") outlived zanfly";
}

INSTANTIATE_TEST_SUITE_P(Table, HostileCommandKilled,
                         ::testing::Combine(::testing::Values("reads", "ignores-term"),
                                            ::testing::Values(Ending::kSigterm),
                                            ::testing::Values(true)),
                         caseName);

}  // namespace
}  // namespace zanfly
