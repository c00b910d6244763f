// The in-process loader on the in-memory drive: the interpreter's commands on the adapter and
// the drive table, and the failed starts with DOS's error codes.
#include "host/web/in_process_loader.hpp"

#include <gtest/gtest.h>

#include "host/web/memory_drive.hpp"
#include "host/web/page_test_hooks.hpp"
#include "process/command_execution.hpp"

namespace zanfly {
namespace {

struct Rig {
  VirtualClock clock;
  CgaAdapter adapter;
  KeyboardBuffer keyboard;
  DriveTable drives = makeMemoryDrive();
  InProcessLoader loader{drives, adapter, keyboard, clock, std::string(kInterpreterDosPath)};

  LoadOutcome run(const std::string& path, const std::string& command) {
    return loader.loadAndRun(
        LoadRequest{path, buildCommandTail(ByteString::fromAscii(command)), {}});
  }
  std::string screen() const { return screenText(adapter.snapshot()); }
};

TEST(InProcessLoader, CdThenDirListsTheDriveRootOnTheScreen) {
  Rig rig;
  EXPECT_EQ(rig.drives.currentDirectory('C'), std::vector<std::string>{"WORK"});
  EXPECT_TRUE(rig.run("C:\\COMMAND.COM", "cd c:\\").started);
  EXPECT_TRUE(rig.drives.currentDirectory('C').empty());
  EXPECT_TRUE(rig.run("C:\\COMMAND.COM", "dir").started);
  const std::string screen = rig.screen();
  EXPECT_NE(screen.find(" Directory of C:\\\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("COMMAND  COM     47845 04-09-91   5:00a"), std::string::npos) << screen;
  EXPECT_NE(screen.find("WORK         <DIR>     06-03-92   7:26p"), std::string::npos) << screen;
  EXPECT_NE(screen.find("  4 File(s)  48044 bytes"), std::string::npos) << screen;
}

TEST(InProcessLoader, DirOfTheStartingDirectoryListsWork) {
  Rig rig;
  rig.run("C:\\COMMAND.COM", "dir");
  const std::string screen = rig.screen();
  EXPECT_NE(screen.find(" Directory of C:\\WORK"), std::string::npos) << screen;
  EXPECT_NE(screen.find("LETTER   TXT      2306"), std::string::npos) << screen;
}

TEST(InProcessLoader, AnUnknownCommandIsTheInterpretersOwnMessage) {
  Rig rig;
  EXPECT_TRUE(rig.run("C:\\COMMAND.COM", "format a:").started);
  EXPECT_NE(rig.screen().find("Bad command or file name"), std::string::npos);
}

struct FailedStart {
  const char* name;
  const char* path;
  std::uint16_t platform_error;
  std::uint8_t run_time_error;
};

class InProcessStart : public ::testing::TestWithParam<FailedStart> {};

TEST_P(InProcessStart, FailsWithDosErrorCode) {
  Rig rig;
  const LoadOutcome outcome = rig.run(GetParam().path, "dir");
  EXPECT_FALSE(outcome.started);
  EXPECT_EQ(outcome.platformError, GetParam().platform_error);
  EXPECT_EQ(runTimeErrorOfPlatformCode(outcome.platformError, 3), GetParam().run_time_error);
  EXPECT_EQ(rig.screen().find_first_not_of('\n'), std::string::npos) << "nothing was shown";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InProcessStart,
    ::testing::Values(FailedStart{"MissingFile", "C:\\SHELL.COM", 2, 53},
                      FailedStart{"MissingFolder", "C:\\BIN\\COMMAND.COM", 3, 76},
                      FailedStart{"FileThatIsNoProgram", "C:\\CONFIG.SYS", 11, 51},
                      FailedStart{"Folder", "C:\\DOS", 5, 75},
                      FailedStart{"UnknownDrive", "Q:\\COMMAND.COM", 15, 68}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(InProcessLoader, AnEmptyTailPromptsForLinesFromTheKeyboardUntilExit) {
  Rig rig;
  for (const char c : std::string("cd \\dos\rdir x*\rexit\r")) {
    rig.keyboard.push(PcKey{static_cast<std::uint8_t>(c), 0});
  }
  EXPECT_TRUE(rig.loader.loadAndRun(LoadRequest{"C:\\COMMAND.COM", {0, 13}, {}}).started);
  const std::string screen = rig.screen();
  EXPECT_NE(screen.find("C:\\WORK>cd \\dos\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("C:\\DOS>dir x*\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("XCOPY    EXE     15820"), std::string::npos) << screen;
  EXPECT_NE(screen.find("C:\\DOS>exit"), std::string::npos) << screen;
  EXPECT_EQ(rig.keyboard.size(), 0U);
  EXPECT_EQ(rig.drives.currentDirectory('C'), std::vector<std::string>{"DOS"});
}

struct TailCase {
  const char* name;
  std::vector<std::uint8_t> tail;
  std::optional<std::string> text;
};

class CommandTextOfTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTextOfTail, IsTheTextAfterTheSwitch) {
  EXPECT_EQ(commandTextOfTail(GetParam().tail), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandTextOfTail,
    ::testing::Values(TailCase{"Dir", {6, '/', 'C', ' ', 'd', 'i', 'r', 13}, "dir"},
                      TailCase{"SmallSwitch", {5, '/', 'c', ' ', 'c', 'd', 13}, "cd"},
                      TailCase{"SwitchAlone", {2, '/', 'C', 13}, ""},
                      TailCase{"Empty", {0, 13}, std::nullopt},
                      TailCase{"NoSwitch", {3, 'd', 'i', 'r', 13}, std::nullopt},
                      TailCase{"CountPastTheEnd", {9, '/', 'C', ' ', 13}, std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace zanfly
