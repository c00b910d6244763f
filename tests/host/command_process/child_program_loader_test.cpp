// The host's program loader with real children on virtual time: why a start fails, from the
// host's errno to DOS's code to the run-time error, for real starts through runCommand; and the
// console of a started child (a small shell script in fixtures/ stands in for the interpreter):
// its arguments and environment as given, keys passed to it, its output through the teletype
// onto the emulated screen however much it writes, and none of it on the host's own output.
#include "host/command_process/child_program_loader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/command_process/start_errors.hpp"
#include "machine/teletype_costs.hpp"
#include "process/command_execution.hpp"
#include "runtime/run_time_error.hpp"
#include "support/raised_error.hpp"
#include "support/screen_text.hpp"
#include "support/test_folder.hpp"

namespace zanfly {
namespace {

namespace fs = std::filesystem;
using testing::shownCell;
using testing::shownRow;

const std::string kChild =
    (fs::path(__FILE__).parent_path() / "fixtures/console_child.sh").string();

struct ErrnoCase {
  const char* reason;
  int error_number;
  bool directory_exists;
  std::uint16_t dos_code;
  std::uint8_t run_time_error;
};

TEST(StartErrors, ErrnoGivesDosCodeGivesRunTimeError) {
  const std::vector<ErrnoCase> cases = {
      {"the file itself is missing", ENOENT, true, 2, 53},
      {"a directory on its path is missing", ENOENT, false, 3, 76},
      {"a path component is a file", ENOTDIR, true, 3, 76},
      {"the path loops through links", ELOOP, true, 3, 76},
      {"a name too long for any path", ENAMETOOLONG, true, 3, 76},
      {"no execute permission", EACCES, true, 5, 75},
      {"the host forbids it", EPERM, true, 5, 75},
      {"the file is open for writing", ETXTBSY, true, 5, 75},
      {"a directory", EISDIR, true, 5, 75},
      {"no memory for the program", ENOMEM, true, 8, 7},
      {"no room for another process", EAGAIN, true, 8, 7},
      {"arguments and environment too large", E2BIG, true, 10, 242},
      {"not a program the host runs", ENOEXEC, true, 11, 51},
      {"out of descriptors", EMFILE, true, 4, 67},
      {"out of descriptors system-wide", ENFILE, true, 4, 67},
      {"anything else", EIO, true, 31, 57},
  };
  for (const ErrnoCase& c : cases) {
    const std::uint16_t code = dosErrorOfStartErrno(c.error_number, c.directory_exists);
    EXPECT_EQ(code, c.dos_code) << c.reason;
    EXPECT_EQ(runTimeErrorOfPlatformCode(code, 3), c.run_time_error) << c.reason;
  }
}

// While it lives, the test's own standard output and error go to a temporary file, so that
// anything a child lets through to the host is caught.
class HostOutputCapture {
 public:
  HostOutputCapture() : file_(std::tmpfile(), &std::fclose) {
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = ::dup(STDOUT_FILENO);
    saved_err_ = ::dup(STDERR_FILENO);
    ::dup2(::fileno(file_.get()), STDOUT_FILENO);
    ::dup2(::fileno(file_.get()), STDERR_FILENO);
  }
  ~HostOutputCapture() { restore(); }
  HostOutputCapture(const HostOutputCapture&) = delete;
  HostOutputCapture& operator=(const HostOutputCapture&) = delete;

  // Puts standard output and error back and returns what reached them meanwhile.
  std::string finish() {
    restore();
    std::string text;
    std::rewind(file_.get());
    int c = 0;
    while ((c = std::fgetc(file_.get())) != EOF) {
      text += static_cast<char>(c);
    }
    return text;
  }

 private:
  void restore() {
    if (saved_out_ < 0) {
      return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out_, STDOUT_FILENO);
    ::dup2(saved_err_, STDERR_FILENO);
    ::close(saved_out_);
    ::close(saved_err_);
    saved_out_ = saved_err_ = -1;
  }

  std::unique_ptr<FILE, decltype(&std::fclose)> file_;
  int saved_out_ = -1;
  int saved_err_ = -1;
};

// The peak resident memory of this process, in KiB.
long peakResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
  }
  return -1;
}

class ChildConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::access(kChild.c_str(), X_OK), 0) << kChild << " must be executable";
  }

  struct Run {
    LoadOutcome outcome;
    std::string host_output;  // what reached the test's own standard output and error
    MachineTime took = 0;     // machine time the command took
  };

  Run run(const std::string& text, const std::vector<std::string>& environment = {}) {
    const ByteString command = ByteString::fromAscii(text);
    const LoadRequest request{kChild, buildCommandTail(command), environment};
    const MachineTime before = clock.now();
    Run result;
    {
      HostOutputCapture capture;
      result.outcome = loader.loadAndRun(request);
      result.host_output = capture.finish();
    }
    result.took = clock.now() - before;
    return result;
  }

  VirtualClock clock;
  CgaAdapter adapter;
  KeyboardBuffer keyboard;
  DriveTable drives;
  ChildProgramLoader loader{drives, adapter, keyboard, clock};
};

TEST_F(ChildConsole, CommandTextIsOneArgumentThatNoShellSees) {
  adapter.setCursorPosition({3, 10});
  const Run result = run("x; echo INJECTED $(id) `id` > /dev/null \"q\" 'r' *");
  EXPECT_TRUE(result.outcome.started);
  EXPECT_EQ(result.host_output, "");
  const AdapterSnapshot s = adapter.snapshot();
  EXPECT_EQ(shownRow(s, 3), "          2") << "output starts at the cursor";
  EXPECT_EQ(shownRow(s, 4), "[/C]");
  EXPECT_EQ(shownRow(s, 5), "[x; echo INJECTED $(id) `id` > /dev/null \"q\" 'r' *]");
  EXPECT_EQ(adapter.cursorPosition(), (CellPosition{6, 0}));

  // An empty text gives no arguments at all.
  run("");
  EXPECT_EQ(shownRow(adapter.snapshot(), 6), "0");
}

// Machine time moves only by the console's work: glyphs, control bytes and scrolls at the mode's
// cost, however the output came through the pipe.
TEST_F(ChildConsole, TheCommandTakesTheMachineTimeOfWhatItsConsoleDrew) {
  struct PaceCase {
    AdapterMode mode;
    CellPosition cursor;
    MachineTime glyphs, controls, scrolls;
  };
  // "2", "[/C]", "[pace]", each with a DOS line end: 11 glyphs, 6 control bytes.
  const std::vector<PaceCase> cases = {
      {4, {23, 0}, 11, 6, 2},   // from the second-last row: the last two line feeds scroll
      {3, {23, 0}, 11, 6, 2},   // the same in the 80-column text mode
      {6, {0, 0}, 11, 6, 0},    // from the top: nothing scrolls
      {1, {24, 39}, 11, 6, 4},  // "2" in the last cell wraps and scrolls, then each line end
  };
  for (const PaceCase& c : cases) {
    adapter.setMode(c.mode);
    adapter.setCursorPosition(c.cursor);
    const TeletypeCosts costs = teletypeCosts(*adapterModeInfo(c.mode));
    const Run result = run("pace");
    EXPECT_EQ(result.took, c.glyphs * costs.glyph_counts + c.controls * costs.control_counts +
                               c.scrolls * costs.scroll_counts)
        << "mode " << c.mode;
  }
}

// A host program's bare line feeds start new lines; DOS line ends stay as they are.
TEST_F(ChildConsole, AHostProgramsBareLineFeedsStartNewLines) {
  adapter.setMode(4);
  run("bare");
  const AdapterSnapshot s = adapter.snapshot();
  EXPECT_EQ(shownRow(s, 0), "one");
  EXPECT_EQ(shownRow(s, 1), "two");
  EXPECT_EQ(shownRow(s, 2), "three");
  EXPECT_EQ(shownRow(s, 3), "");
  EXPECT_EQ(shownRow(s, 4), "four");
  EXPECT_EQ(adapter.cursorPosition(), (CellPosition{5, 0}));
}

TEST_F(ChildConsole, ChildGetsTheProgramsEnvironmentAsItStands) {
  EXPECT_TRUE(run("env", {"ZANFLY_PROBE=a b;$HOME `x`", "PATH=/usr/bin:/bin"}).outcome.started);
  EXPECT_EQ(shownRow(adapter.snapshot(), 0), "a b;$HOME `x`");
}

TEST_F(ChildConsole, KeysTypedGoToTheChildsInputWithEnterAsCarriageReturn) {
  for (const PcKey key : {PcKey{'h', 0x23}, PcKey{'i', 0x17}, PcKey{0, 0x48}, PcKey{13, 0x1c}}) {
    keyboard.push(key);
  }
  EXPECT_TRUE(run("keys").outcome.started);
  EXPECT_EQ(shownRow(adapter.snapshot(), 0), " 68 69 0d") << "the extended key sends nothing";
  EXPECT_EQ(keyboard.size(), 0U);
}

TEST_F(ChildConsole, KeysTheChildLeavesUnreadStayInTheKeyboardBuffer) {
  for (const PcKey key :
       {PcKey{'a', 0x1E}, PcKey{'b', 0x30}, PcKey{'c', 0x2E}, PcKey{'x', 0x2D}, PcKey{'y', 0x15}}) {
    keyboard.push(key);
  }
  EXPECT_TRUE(run("keys").outcome.started);  // reads three bytes
  EXPECT_EQ(shownRow(adapter.snapshot(), 0), " 61 62 63");
  ASSERT_EQ(keyboard.size(), 2U);
  EXPECT_EQ(keyboard.take()->character, 'x');
}

TEST_F(ChildConsole, UnderVirtualTimeAChildWaitingForMoreInputSeesItsEnd) {
  loader.setEndInputWhenIdle(true);
  keyboard.push(PcKey{'a', 0x1E});
  EXPECT_TRUE(run("keys").outcome.started);  // wants three bytes, gets one and the end
  EXPECT_EQ(shownRow(adapter.snapshot(), 0), " 61");
}

TEST_F(ChildConsole, EscapesShowAsGlyphsAndTheWholeScreenScrollsIn40Columns) {
  adapter.setMode(4);
  adapter.setCursorPosition({5, 0});
  const Run result = run("bulk");
  EXPECT_TRUE(result.outcome.started);
  EXPECT_EQ(result.host_output, "") << "nothing reaches the host's terminal";

  const AdapterSnapshot s = adapter.snapshot();
  EXPECT_EQ(s.mode, 4);
  EXPECT_EQ(shownRow(s, 20), "line 02598 ...........................");
  EXPECT_EQ(shownRow(s, 21), "line 02599 ...........................");
  // ESC is a glyph like any other byte; BS steps back and BEL shows nothing.
  EXPECT_EQ(shownRow(s, 22), "A\x1b[31mB\x1b[0m\x1b[2J");
  EXPECT_EQ(shownRow(s, 23), "XZ!");
  EXPECT_EQ(shownRow(s, 24), "END");
  EXPECT_EQ(shownCell(s, 22, 1).character, 0x1b);
  EXPECT_EQ(shownCell(s, 22, 1).color, 3);
  EXPECT_EQ(shownCell(s, 24, 0).color, 3);
  EXPECT_EQ(adapter.cursorPosition(), (CellPosition{24, 3}));
  for (int row = 0; row < 20; ++row) {
    EXPECT_EQ(shownRow(s, row).substr(0, 5), "line ") << "row " << row;
  }
}

TEST_F(ChildConsole, OutputFarBeyondTheScreenKeepsMemoryBounded) {
  const long peak_before_kib = peakResidentKib();
  const Run result = run("flood");
  EXPECT_TRUE(result.outcome.started);
  EXPECT_EQ(result.host_output, "");
  ASSERT_GT(peak_before_kib, 0);
  // 16 MiB went through; the loader holds one piece of it at a time.
  EXPECT_LT(peakResidentKib() - peak_before_kib, 8 * 1024);
  const AdapterSnapshot s = adapter.snapshot();
  EXPECT_EQ(shownRow(s, 23), std::string(80, '#'));
  // 16 MiB is 209,715 rows of 80 and 16 bytes more, which the last row starts with.
  EXPECT_EQ(shownRow(s, 24), std::string(16, '#'));
}

TEST_F(ChildConsole, ADriveTableThatComesNotBackLeavesDosAsItWas) {
  ASSERT_TRUE(drives.mapDrive('D', "/tmp"));
  ASSERT_TRUE(drives.setCurrentDirectory('C', {"usr", "bin"}));
  run("args");
  EXPECT_EQ(drives.currentDirectory('C'), (std::vector<std::string>{"usr", "bin"}));
  EXPECT_TRUE(drives.isMapped('D'));
}

struct StartCase {
  const char* name;
  std::string comspec;
  std::uint8_t error;
};

// A directory with a file that is no program, one without the execute permission, and the
// drive C: mapped onto it.
class FailedStart : public ::testing::Test {
 protected:
  FailedStart() {
    std::ofstream(dir_ / "garbage") << "\x01\x02 no program\n";
    fs::permissions(dir_ / "garbage", fs::perms::owner_all);
    std::ofstream(dir_ / "plain.txt") << "text\n";
    fs::permissions(dir_ / "plain.txt", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(drives.mapDrive('C', dir_.string()));

    display.initDisplay();
    display.setScreenMode(2);
    display.setWidth(40);
    display.locate(12, 5);
  }
  testing::TestFolder folder_{"start"};
  const fs::path dir_ = folder_.path();
  VirtualClock clock;
  CgaAdapter adapter;
  KeyboardBuffer keyboard;
  DriveTable drives;
  ChildProgramLoader loader{drives, adapter, keyboard, clock};
  SpeakerTimeline speaker{[this] { return clock.now(); }};
  DisplayServices display{adapter};
  ToneOutput tones{clock, speaker};
  FloatUnit float_unit{[](std::uint16_t) {}};
};

TEST_F(FailedStart, RealStartsThatFailRaiseTheTablesErrorAfterTheMachineIsTakenBack) {
  const std::string dir = dir_.string();
  const std::vector<StartCase> cases = {
      {"missing file in an existing directory", dir + "/zanfly-command", 53},
      {"missing file through drive C:", "C:\\COMMAND.COM", 53},
      {"missing directory", "/nonexistent/zanfly-command", 76},
      {"missing directory through drive C:", "C:\\DOS\\COMMAND.COM", 76},
      {"a file on the path", dir + "/plain.txt/zanfly-command", 76},
      {"no execute permission", dir + "/plain.txt", 75},
      {"a directory", dir, 75},
      {"no program", dir + "/garbage", 51},
  };
  for (const StartCase& c : cases) {
    const std::vector<std::string> environment = {"COMSPEC=" + c.comspec};
    CommandExecution commands(environment, display, tones, float_unit, &loader);
    const AdapterSnapshot before = adapter.snapshot();
    std::optional<std::uint8_t> raised;
    {
      HostOutputCapture capture;
      raised = testing::raisedError([&] { commands.runCommand(ByteString::fromAscii("dir")); });
      EXPECT_EQ(capture.finish(), "") << c.name;
    }
    EXPECT_EQ(raised, c.error) << c.name;
    const AdapterSnapshot after = adapter.snapshot();
    EXPECT_TRUE(after.cursor_hidden) << c.name;
    EXPECT_EQ(after.cursor, (CellPosition{11, 4})) << c.name;
    EXPECT_EQ(after.pixels, before.pixels) << c.name;
    EXPECT_EQ(after.mode, 4) << c.name;
  }
}

}  // namespace
}  // namespace zanfly
