// Commands that will not end by themselves (fixtures/hostile_child.sh stands in for the
// interpreter): each one ends by the DOS user's escape (Ctrl-C, Ctrl-Break) and by a stop of the
// run, under virtual and real time, with nothing of it left running; it cannot open the
// terminal, and a flood on the drive table's link blocks nobody; one that ends by itself at
// once has what it left behind ended all the same.
// These tests wait for the loader to return (with a generous deadline); they do not time it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host/clock/real_clock.hpp"
#include "host/command_process/child_program_loader.hpp"
#include "process/command_execution.hpp"
#include "support/hostile_processes.hpp"
#include "support/screen_text.hpp"
#include "support/test_folder.hpp"

namespace zanfly {
namespace {

namespace fs = std::filesystem;
using testing::hostileMark;
using testing::notedPids;
using testing::runsMarked;
using testing::shownRow;

const std::string kHostileChild =
    (fs::path(__FILE__).parent_path() / "fixtures/hostile_child.sh").string();

// Ending a command takes at most three steps two seconds apart; far more than that here means
// it does not end at all.
constexpr auto kEndDeadline = std::chrono::seconds(30);

enum class Ending { kCtrlC, kCtrlBreak, kStop };
enum class Time { kVirtual, kReal };

std::string screenText(const CgaAdapter& adapter) {
  const AdapterSnapshot s = adapter.snapshot();
  std::string text;
  for (int row = 0; row < s.info.rows; ++row) {
    text += shownRow(s, row) + "\n";
  }
  return text;
}

class HostileChild : public ::testing::TestWithParam<std::tuple<const char*, Ending, Time>> {
 protected:
  void SetUp() override {
    ASSERT_EQ(::access(kHostileChild.c_str(), X_OK), 0) << kHostileChild;
    pids_ = dir_ / "pids";
    if (std::get<Time>(GetParam()) == Time::kReal) {
      clock_ = std::make_unique<RealClock>();
    } else {
      clock_ = std::make_unique<VirtualClock>();
    }
    loader_ = std::make_unique<ChildProgramLoader>(drives_, adapter_, keyboard_, *clock_);
    loader_->setEndInputWhenIdle(std::get<Time>(GetParam()) == Time::kVirtual);
  }
  void TearDown() override {
    testing::killMarked(pids_);  // a failed test leaves nothing behind either
  }

  // Starts the command on a thread of its own, as the machine thread runs it.
  std::future<LoadOutcome> start(const std::string& command) {
    environment_ = {hostileMark(pids_), "PATH=/usr/bin:/bin"};
    request_ =
        LoadRequest{kHostileChild, buildCommandTail(ByteString::fromAscii(command)), environment_};
    return std::async(std::launch::async, [this] { return loader_->loadAndRun(request_); });
  }

  bool becameReady() const {
    const auto deadline = std::chrono::steady_clock::now() + kEndDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      if (fs::exists(pids_.string() + ".ready")) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void end(Ending ending) {
    switch (ending) {
      case Ending::kCtrlC: keyboard_.push(PcKey{3, 0x2E}); break;
      case Ending::kCtrlBreak: keyboard_.push(PcKey{0, 0}); break;
      case Ending::kStop: clock_->requestStop("stopped by the test"); break;
    }
  }

  testing::TestFolder folder_{"hostile"};
  const fs::path dir_ = folder_.path();
  fs::path pids_;
  std::unique_ptr<MachineClock> clock_;
  CgaAdapter adapter_;
  KeyboardBuffer keyboard_;
  DriveTable drives_;
  std::unique_ptr<ChildProgramLoader> loader_;
  std::vector<std::string> environment_;
  LoadRequest request_;
};

TEST_P(HostileChild, EndsByTheEscapeOrAStopWithNothingLeftRunning) {
  const auto& [command, ending, time] = GetParam();
  // Keys typed before the escape and never read stay in the buffer; the escape is seen behind
  // them.
  keyboard_.push(PcKey{'a', 0x1E});
  auto loaded = start(command);
  ASSERT_TRUE(becameReady()) << screenText(adapter_);
  end(ending);
  ASSERT_EQ(loaded.wait_for(kEndDeadline), std::future_status::ready) << command << " did not end";
  EXPECT_TRUE(loaded.get().started);
  const std::vector<int> pids = notedPids(pids_);
  ASSERT_FALSE(pids.empty());
  for (const int pid : pids) {
    EXPECT_FALSE(runsMarked(pid, hostileMark(pids_)))
        << "process " << pid << " of " << command << " is left";
  }
  if (std::string(command) == "opens-tty") {
    // Its own session: no controlling terminal, whatever the program has.
    EXPECT_NE(screenText(adapter_).find("NO-TTY"), std::string::npos) << screenText(adapter_);
    // Nor can it reach the program's descriptors through /proc while it runs (unless it may
    // look into any process: root's does).
    if (::geteuid() != 0) {
      EXPECT_NE(screenText(adapter_).find("NO-PROC"), std::string::npos) << screenText(adapter_);
    }
  }
  if (ending != Ending::kStop) {
    // Every command here holds on until the escape's first step, so the escape is pressed while
    // it runs and is used up by it.
    EXPECT_FALSE(keyboard_.takeFirstWhere(isCommandEscapeKey)) << "the escape key is used up";
  }
}

std::string caseName(const ::testing::TestParamInfo<HostileChild::ParamType>& info) {
  std::string name = std::get<0>(info.param);
  for (char& c : name) {
    c = c == '-' ? '_' : c;
  }
  static const char* const kEndings[] = {"CtrlC", "CtrlBreak", "Stop"};
  name += std::string("_") + kEndings[static_cast<int>(std::get<1>(info.param))];
  return name + (std::get<2>(info.param) == Time::kReal ? "_RealTime" : "_VirtualTime");
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileChild,
    ::testing::Combine(::testing::Values("sleeps", "reads", "ignores-term", "closed-output",
                                         "writing-grandchild", "setsid-grandchild", "table-flood",
                                         "opens-tty"),
                       ::testing::Values(Ending::kCtrlC, Ending::kCtrlBreak, Ending::kStop),
                       ::testing::Values(Time::kVirtual, Time::kReal)),
    caseName);

TEST(HostileChildAlone, AChildEndingAtOnceHasTheWriterItLeftBehindEndedByItself) {
  VirtualClock clock;
  CgaAdapter adapter;
  KeyboardBuffer keyboard;
  DriveTable drives;
  ChildProgramLoader loader{drives, adapter, keyboard, clock};
  const fs::path pids =
      fs::temp_directory_path() / ("zanfly-leftover-" + std::to_string(::getpid()));
  fs::remove(pids);
  const std::vector<std::string> environment{hostileMark(pids), "PATH=/usr/bin:/bin"};
  keyboard.push(PcKey{'a', 0x1E});
  // Neither an escape nor a stop: the writer that ignores SIGTERM goes by SIGKILL all the same.
  auto loaded = std::async(std::launch::async, [&] {
    return loader.loadAndRun({kHostileChild,
                              buildCommandTail(ByteString::fromAscii("ends-leaving-writer")),
                              environment});
  });
  ASSERT_EQ(loaded.wait_for(kEndDeadline), std::future_status::ready);
  EXPECT_TRUE(loaded.get().started);
  const std::vector<int> left = notedPids(pids);
  EXPECT_EQ(left.size(), 2U) << "the child and the writer it started";
  for (const int pid : left) {
    EXPECT_FALSE(runsMarked(pid, hostileMark(pids))) << "process " << pid << " is left";
  }
  EXPECT_NE(screenText(adapter).find("spam"), std::string::npos) << screenText(adapter);
  const auto unread = keyboard.peek();
  ASSERT_TRUE(unread.has_value()) << "a key the child never read stays for the program";
  EXPECT_EQ(unread->character, 'a');
  fs::remove(pids);
  fs::remove(pids.string() + ".ready");
  fs::remove(pids.string() + ".writer");
}

TEST(HostileChildAlone, AFloodOnTheDriveTableLinkBlocksNobodyAndLeavesDosAsItWas) {
  VirtualClock clock;
  CgaAdapter adapter;
  KeyboardBuffer keyboard;
  DriveTable drives;
  ASSERT_TRUE(drives.mapDrive('D', "/tmp"));
  ChildProgramLoader loader{drives, adapter, keyboard, clock};
  const fs::path pids = fs::temp_directory_path() / ("zanfly-flood-" + std::to_string(::getpid()));
  const std::vector<std::string> environment{hostileMark(pids), "PATH=/usr/bin:/bin"};
  auto loaded = std::async(std::launch::async, [&] {
    return loader.loadAndRun({kHostileChild,
                              buildCommandTail(ByteString::fromAscii("table-flood-then-end")),
                              environment});
  });
  ASSERT_EQ(loaded.wait_for(kEndDeadline), std::future_status::ready);
  EXPECT_TRUE(loaded.get().started);
  EXPECT_TRUE(fs::exists(pids.string() + ".ready")) << "the child wrote all 20 MiB";
  EXPECT_TRUE(drives.isMapped('D'));
  fs::remove(pids);
  fs::remove(pids.string() + ".ready");
}

}  // namespace
}  // namespace zanfly
