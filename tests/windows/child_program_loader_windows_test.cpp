// zanfly.exe's program loader under Windows (here Wine): a command's output reaches the screen
// through the pipe, a command that will not end is ended by the escape (Ctrl-C, Ctrl-Break) and
// by a stop of the run, what a command leaves running ends with it (the Job Object), a program
// that cannot start gives DOS's error code, and the environment's names are in capitals.
// These tests wait for the loader to return (with a generous deadline); they do not time it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host/command_process/child_program_loader.hpp"
#include "host/command_process/helper_files.hpp"
#include "host/command_process/host_environment.hpp"
#include "host/windows/private/wide_text.hpp"
#include "process/command_execution.hpp"
#include "support/screen_text.hpp"

namespace zanfly {
namespace {

namespace fs = std::filesystem;
using testing::shownRow;

constexpr auto kEndDeadline = std::chrono::seconds(30);

std::string screenText(const CgaAdapter& adapter) {
  const AdapterSnapshot s = adapter.snapshot();
  std::string text;
  for (int row = 0; row < s.info.rows; ++row) {
    text += shownRow(s, row) + "\n";
  }
  return text;
}

std::string interpreter() {
  for (const std::string& entry : hostEnvironment()) {
    if (entry.rfind("COMSPEC=", 0) == 0) {
      return entry.substr(8);
    }
  }
  return "C:\\windows\\system32\\cmd.exe";
}

std::string sleeper() {
  return helperFilePlaces("zanfly_test_sleeper.exe").front().string();
}

// Whether the process `pid` still runs.
bool runs(DWORD pid) {
  const FileHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
  return process && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

// The id the sleeper wrote, once it has.
DWORD waitForPid(const fs::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + kEndDeadline;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(file);
    unsigned long pid = 0;
    if (in >> pid && pid != 0) {
      return static_cast<DWORD>(pid);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

class WindowsLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string safe;
    for (const char c : name) {
      safe += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '-';
    }
    dir_ = fs::temp_directory_path() /
           ("zanfly-loader-" + std::to_string(::GetCurrentProcessId()) + "-" + safe);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    environment_ = hostEnvironment();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::future<LoadOutcome> start(const std::string& program, const std::string& command) {
    request_ = LoadRequest{program, buildCommandTail(ByteString::fromAscii(command)), environment_};
    return std::async(std::launch::async, [this] { return loader_.loadAndRun(request_); });
  }

  fs::path dir_;
  VirtualClock clock_;
  CgaAdapter adapter_;
  KeyboardBuffer keyboard_;
  DriveTable drives_;
  ChildProgramLoader loader_{drives_, adapter_, keyboard_, clock_};
  std::vector<std::string> environment_;
  LoadRequest request_;
};

TEST_F(WindowsLoader, TheInterpretersOutputIsShownOnTheScreen) {
  auto loaded = start(interpreter(), "echo ZANFLY-ECHO");
  ASSERT_EQ(loaded.wait_for(kEndDeadline), std::future_status::ready);
  EXPECT_TRUE(loaded.get().started);
  EXPECT_NE(screenText(adapter_).find("ZANFLY-ECHO"), std::string::npos) << screenText(adapter_);
}

TEST_F(WindowsLoader, TheRealInterpretersDirListsTheDriveAfterItsCd) {
  auto loaded = start(interpreter(), "cd c:\\ && dir");
  ASSERT_EQ(loaded.wait_for(kEndDeadline), std::future_status::ready);
  EXPECT_TRUE(loaded.get().started);
  const std::string text = screenText(adapter_);
  EXPECT_NE(text.find("windows"), std::string::npos) << text;
}

enum class Ending { kCtrlC, kCtrlBreak, kStop };

class WindowsLoaderEnding : public WindowsLoader, public ::testing::WithParamInterface<Ending> {};

TEST_P(WindowsLoaderEnding, ACommandThatDoesNotEndIsEndedWithNothingLeftRunning) {
  const fs::path pid_file = dir_ / "pid";
  auto loaded = start(sleeper(), "sleep " + pid_file.string());
  const DWORD pid = waitForPid(pid_file);
  ASSERT_NE(pid, 0U) << "the sleeper never started";
  switch (GetParam()) {
    case Ending::kCtrlC: keyboard_.push(PcKey{3, 0x2E}); break;
    case Ending::kCtrlBreak: keyboard_.push(PcKey{0, 0}); break;
    case Ending::kStop: clock_.requestStop("stopped by the test"); break;
  }
  ASSERT_EQ(loaded.wait_for(kEndDeadline), std::future_status::ready) << "the command did not end";
  EXPECT_TRUE(loaded.get().started);
  EXPECT_FALSE(runs(pid)) << "the sleeper is left running";
  EXPECT_FALSE(keyboard_.takeFirstWhere(isCommandEscapeKey)) << "the escape key is used up";
}

std::string endingName(const ::testing::TestParamInfo<Ending>& info) {
  static const char* const kNames[] = {"CtrlC", "CtrlBreak", "Stop"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Endings, WindowsLoaderEnding,
                         ::testing::Values(Ending::kCtrlC, Ending::kCtrlBreak, Ending::kStop),
                         endingName);

TEST_F(WindowsLoader, WhatACommandLeavesRunningEndsWithIt) {
  const fs::path pid_file = dir_ / "pid";
  auto loaded = start(sleeper(), "leave " + pid_file.string());
  ASSERT_EQ(loaded.wait_for(kEndDeadline), std::future_status::ready);
  EXPECT_TRUE(loaded.get().started);
  const DWORD pid = waitForPid(pid_file);
  ASSERT_NE(pid, 0U) << "the grandchild never started";
  EXPECT_FALSE(runs(pid)) << "the grandchild outlived the command";
  EXPECT_NE(screenText(adapter_).find("LEFT"), std::string::npos) << screenText(adapter_);
}

TEST_F(WindowsLoader, AProgramThatCannotStartGivesDosItsErrorCode) {
  struct Case {
    std::string program;
    std::uint16_t dos_code;
  };
  const std::vector<Case> cases{
      {(dir_ / "missing.exe").string(), 2},                  // file not found
      {(dir_ / "no-such-dir" / "missing.exe").string(), 3},  // path not found
  };
  for (const Case& c : cases) {
    auto loaded = start(c.program, "dir");
    ASSERT_EQ(loaded.wait_for(kEndDeadline), std::future_status::ready);
    const LoadOutcome outcome = loaded.get();
    EXPECT_FALSE(outcome.started) << c.program;
    EXPECT_EQ(outcome.platformError, c.dos_code) << c.program;
  }
}

TEST(WindowsEnvironment, NamesAreInCapitalsAsDosKeepsThem) {
  const std::vector<std::string> environment = hostEnvironment();
  bool comspec = false;
  for (const std::string& entry : environment) {
    const std::string name = entry.substr(0, entry.find('='));
    EXPECT_FALSE(name.empty()) << entry;
    for (const char c : name) {
      EXPECT_FALSE(c >= 'a' && c <= 'z') << entry;
    }
    comspec = comspec || name == "COMSPEC";
  }
  EXPECT_TRUE(comspec) << "Windows' ComSpec is DOS's COMSPEC";
}

}  // namespace
}  // namespace zanfly
