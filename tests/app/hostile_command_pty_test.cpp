// The real zanfly in a pseudo-terminal (a private tmux server) with a command interpreter that
// will not end by itself (tests/host/command_process/fixtures/hostile_child.sh): under real time and --fast,
// Ctrl-C ends each command and the program goes on to its end, and SIGTERM stops the run; either
// way nothing of the commands is left running and the terminal is as it was found.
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
#include "support/poll_until.hpp"
#include "support/shell_run.hpp"
#include "support/tmux_server.hpp"

namespace zanfly {
namespace {

namespace fs = std::filesystem;

const fs::path kHostileChild =
    fs::path(__FILE__).parent_path().parent_path() / "host/command_process/fixtures/hostile_child.sh";

enum class Ending { kCtrlC, kSigterm };

std::string run(const std::string& command) {
  return zanfly::testing::runShell(command).output;
}

using zanfly::testing::readFile;

class HostileCommand
    : public ::testing::TestWithParam<std::tuple<const char*, Ending, bool /*fast*/>> {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty()) {
      GTEST_SKIP() << "tmux is not installed";
    }
    const fs::path zanfly = fs::path(ZANFLY_BINARY_DIR) / "zanfly";
    if (!fs::exists(zanfly)) {
      GTEST_SKIP() << zanfly << " is not built";
    }
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      c = c == '/' ? '-' : c;
    }
    dir_ = fs::temp_directory_path() / ("zanfly-hostile-pty-" + std::to_string(::getpid()) + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    socket_ = "zanfly-hostile-" + std::to_string(::getpid());
    const auto& [mode, ending, fast] = GetParam();
    const fs::path script = dir_ / "run.sh";
    std::ofstream(script) << "cd '" << dir_.string() << "'\n"
                          << "stty -g > before\n"
                          << "env HOSTILE_MODE=" << mode << " HOSTILE_PIDS='" << pids().string()
                          << "' COMSPEC='" << kHostileChild.string() << "' "
                          << "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' '" << zanfly.string()
                          << "' --no-sound --display terminal"
                          << (fast ? " --fast --keys 1:x,2:y" : "") << "\n"
                          << "echo $? > status.tmp && mv status.tmp status\n"
                          << "stty -g > after.tmp && mv after.tmp after\n"
                          << "exec sleep 600\n";
    run(tmux("-f /dev/null new-session -d -s run -x 100 -y 30 'TERM=xterm-256color sh " +
             script.string() + "'"));
  }

  void TearDown() override {
    testing::killMarked(pids());  // a failed test leaves nothing behind either
    if (!socket_.empty()) {
      testing::killTmuxServer("tmux -L " + socket_);
    }
    fs::remove_all(dir_);
  }

  fs::path pids() const { return dir_ / "pids"; }
  fs::path ready() const { return dir_ / "pids.ready"; }
  std::string tmux(const std::string& arguments) const {
    return "tmux -L " + socket_ + " " + arguments;
  }
  std::string screen() const { return run(tmux("capture-pane -p -t run")); }
  void press(const std::string& key) const { run(tmux("send-keys -t run " + key)); }

  // Waits (polling) until `done` holds; false after 30 s.
  static bool waitFor(const std::function<bool()>& done) {
    return zanfly::testing::pollUntil(done, std::chrono::seconds(30));
  }
  bool screenShows(const std::string& text) const {
    return waitFor([&] { return screen().find(text) != std::string::npos; });
  }
  // Waits for a command to hold on, and takes the sign away for the next one.
  bool commandHoldsOn() const {
    if (!waitFor([&] { return fs::exists(ready()); })) {
      return false;
    }
    fs::remove(ready());
    return true;
  }
  bool ended() const {
    return waitFor([&] { return fs::exists(dir_ / "status") && fs::exists(dir_ / "after"); });
  }

  fs::path dir_;
  std::string socket_;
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
