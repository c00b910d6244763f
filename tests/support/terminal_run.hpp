// zanfly in a pseudo-terminal, for the tests that drive it as a person would: a private tmux
// server whose one window runs a small script in a folder of the test's own (TestFolder). The
// script records `stty -g` before and after, zanfly's pid and its exit status. The tests wait
// for the screen to reach a state (polling with one generous deadline); they time nothing.
// A fixture derives from ::testing::Test and from TerminalRun, and skips in its SetUp when
// whyNotRunnable() says so.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "support/files.hpp"
#include "support/poll_until.hpp"
#include "support/shell_run.hpp"
#include "support/test_folder.hpp"
#include "support/tmux_server.hpp"

namespace zanfly::testing {

// The zanfly under test: ZANFLY_TERMINAL_BINARY when set (an installed or other build), else
// the build's own.
inline std::filesystem::path zanflyUnderTest() {
  if (const char* chosen = std::getenv("ZANFLY_TERMINAL_BINARY")) {
    return chosen;
  }
  return std::filesystem::path(ZANFLY_BINARY_DIR) / "zanfly";
}

class TerminalRun {
 public:
  // How long a wait for a state may take before it counts as never reached.
  static constexpr std::chrono::seconds kDeadline{30};

  // Why these tests cannot run here (no tmux, no zanfly built), or nothing.
  static std::optional<std::string> whyNotRunnable() {
    if (runShell("command -v tmux").output.empty()) {
      return "tmux is not installed";
    }
    if (!std::filesystem::exists(zanflyUnderTest())) {
      return zanflyUnderTest().string() + " is not built";
    }
    return std::nullopt;
  }

  explicit TerminalRun(const std::string& purpose)
      : folder_(purpose),
        dir_(folder_.path()),
        socket_("zanfly-test-" + std::to_string(::getpid())) {}
  ~TerminalRun() { killTmuxServer("tmux -L " + socket_); }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  static std::string run(const std::string& command) { return runShell(command).output; }
  std::string tmux(const std::string& arguments) const {
    return "tmux -L " + socket_ + " " + arguments;
  }

  // Starts zanfly with `options` in a `columns` x `rows` terminal, with `environment` (NAME=value
  // words for env) added to its environment.
  void start(const std::string& environment, int columns, int rows, const std::string& options) {
    const std::filesystem::path script = dir_ / "run.sh";
    std::ofstream(script) << "cd '" << dir_.string() << "'\n"
                          << "stty -g > before\n"
                          << "env " << environment << " sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' '"
                          << zanflyUnderTest().string() << "' " << options << "\n"
                          << "echo $? > status.tmp && mv status.tmp status\n"
                          << "stty -g > after.tmp && mv after.tmp after\n"
                          << "exec sleep 600\n";
    run(tmux("-f /dev/null new-session -d -s run -x " + std::to_string(columns) + " -y " +
             std::to_string(rows) + " 'TERM=xterm-256color sh " + script.string() + "'"));
  }

  std::string screen() const { return run(tmux("capture-pane -p -t run")); }
  // The screen's row `terminal_row`, from 0 at the top.
  std::string row(int terminal_row) const {
    std::istringstream lines(screen());
    std::string line;
    for (int i = 0; i <= terminal_row && std::getline(lines, line); ++i) {
    }
    return line;
  }
  void press(const std::string& key) const { run(tmux("send-keys -t run " + key)); }

  // Waits (polling) until `ready` holds; false after kDeadline.
  static bool waitFor(const std::function<bool()>& ready) { return pollUntil(ready, kDeadline); }
  bool screenShows(const std::string& text) const {
    return waitFor([&] { return screen().find(text) != std::string::npos; });
  }
  // Whether the script has seen zanfly end (its status and the terminal's modes written).
  bool ended() const {
    return waitFor([&] {
      return std::filesystem::exists(dir_ / "status") && std::filesystem::exists(dir_ / "after");
    });
  }
  // zanfly's exit status as the shell wrote it ("0\n"), once it has ended.
  std::string status() const {
    ended();
    return readFile(dir_ / "status");
  }
  void expectTerminalModesGivenBack() const {
    EXPECT_EQ(readFile(dir_ / "after"), readFile(dir_ / "before"));
  }

 protected:
  TestFolder folder_;
  const std::filesystem::path dir_;  // the run's folder: run.sh, pid, status, before, after
  const std::string socket_;         // the private tmux server's name (tmux -L)
};

}  // namespace zanfly::testing
