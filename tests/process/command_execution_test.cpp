// runCommand on virtual time with a loader that stands in for DOS: the command tail and the
// arguments the child gets from it, the search for the COMSPEC entry, the tables that turn a
// failed start into a run-time error, and the order of handing the machine over and taking it
// back (tones stopped, cursor shown at the text cursor, hidden again, the error raised last).
#include "process/command_execution.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <optional>
#include <string>
#include <vector>

#include "machine/bios_teletype.hpp"
#include "machine/machine_clock.hpp"
#include "runtime/run_time_error.hpp"
#include "support/command_tail_cases.hpp"
#include "support/raised_error.hpp"

namespace zanfly {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(CommandTail, CountSwitchTextCutTo124AndCarriageReturn) {
  for (const testing::TailCase& c : testing::commandTailCases()) {
    const std::vector<std::uint8_t> tail = buildCommandTail(ByteString::fromAscii(c.text));
    if (!c.tail.empty()) {
      EXPECT_EQ(tail, c.tail) << c.name;
    }
    EXPECT_EQ(tail.front(), tail.size() - 2) << c.name;
    EXPECT_EQ(tail.back(), 13) << c.name;
  }
}

TEST(CommandTail, ReadsBackTheTextItWasBuiltFrom) {
  for (const testing::TailCase& c : testing::commandTailCases()) {
    const std::optional<std::string> text =
        commandTextOfTail(buildCommandTail(ByteString::fromAscii(c.text)));
    if (c.arguments.empty()) {
      EXPECT_EQ(text, std::nullopt) << c.name;
    } else {
      EXPECT_EQ(text, c.arguments[1]) << c.name << ": the text, cut to 124 bytes";
    }
  }
}

struct SearchCase {
  const char* name;
  std::vector<std::string> environment;
  std::optional<std::string> path;
};

TEST(ComspecSearch, FirstEntryNamedByTheSevenCapitalsThenEqualsSpaceOrEndCounts) {
  const std::vector<SearchCase> cases = {
      {"usual", {"PATH=/bin", "COMSPEC=C:\\COMMAND.COM"}, "C:\\COMMAND.COM"},
      {"small letters", {"comspec=/bin/sh"}, std::nullopt},
      {"mixed case", {"ComSpec=/bin/sh"}, std::nullopt},
      {"name goes on", {"COMSPECX=/bin/sh"}, std::nullopt},
      {"name inside another", {"XCOMSPEC=/bin/sh"}, std::nullopt},
      {"spaces after equals", {"COMSPEC=   /bin/x y"}, "/bin/x y"},
      {"space instead of equals", {"COMSPEC /bin/x"}, "/bin/x"},
      {"space then equals", {"COMSPEC =/bin/x"}, "=/bin/x"},
      {"name alone", {"COMSPEC"}, ""},
      {"empty value", {"COMSPEC="}, ""},
      {"first counts", {"COMSPEC=/first", "COMSPEC=/second"}, "/first"},
      {"longer name skipped", {"COMSPECX=/x", "COMSPEC=/second"}, "/second"},
      {"short entry", {"COMSPE"}, std::nullopt},
      {"no entries", {}, std::nullopt},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(findInterpreterPath(c.environment), c.path) << c.name;
  }
}

struct CodeGroup {
  std::vector<std::uint16_t> codes;
  std::uint8_t error;
};

TEST(StartErrorTables, ExtendedCodesFromDos3OnGoThroughThePlatformTable) {
  const std::vector<CodeGroup> groups = {
      {{8}, 7},
      {{28}, 27},
      {{0, 6, 11, 12, 13, 22, 24}, 51},
      {{2, 18}, 53},
      {{31}, 57},
      {{4}, 67},
      {{14, 15, 20}, 68},
      {{19, 32, 33}, 70},
      {{21}, 71},
      {{23, 25, 26, 27, 29, 30}, 72},
      {{17}, 74},
      {{1, 5, 16, 34, 35, 83, 255, 65535}, 75},
      {{3}, 76},
      {{7, 9, 10}, 242},
  };
  int covered = 0;
  for (const CodeGroup& group : groups) {
    for (const std::uint16_t code : group.codes) {
      EXPECT_EQ(runTimeErrorOfPlatformCode(code, 3), group.error) << "code " << code;
      EXPECT_EQ(runTimeErrorOfPlatformCode(code, 5), group.error) << "code " << code;
      covered += code <= 33 ? 1 : 0;
    }
  }
  EXPECT_EQ(covered, 34) << "every code 0 to 33 is in one group";
}

TEST(StartErrorTables, BeforeDos3TheStartsOwnCodeCountsAndCodesFrom19AreWriteProtected) {
  EXPECT_EQ(runTimeErrorOfPlatformCode(2, 2), 53);
  EXPECT_EQ(runTimeErrorOfPlatformCode(8, 2), 7);
  EXPECT_EQ(runTimeErrorOfPlatformCode(18, 2), 53);
  for (const std::uint16_t code :
       std::initializer_list<std::uint16_t>{19, 20, 21, 28, 31, 33, 34, 255}) {
    EXPECT_EQ(runTimeErrorOfPlatformCode(code, 2), 70) << "code " << code;
  }
}

TEST(StartErrorTables, DeviceErrorsGiveThePlatformTableAtCodePlus19UpTo12) {
  const std::vector<std::uint8_t> expected = {70, 68, 71, 51, 72, 51, 72, 72,
                                              72, 27, 72, 72, 57, 51, 51, 51};
  for (std::uint8_t code = 0; code < 16; ++code) {
    EXPECT_EQ(runTimeErrorOfDeviceError(code), expected[code]) << "device code " << int{code};
    if (code <= 12) {
      EXPECT_EQ(runTimeErrorOfDeviceError(code), runTimeErrorOfPlatformCode(code + 19, 3))
          << "device code " << int{code};
    }
  }
}

// A loader that records how the machine stood when the child was started, writes a line as a
// child would, and ends as told.
class ScriptedLoader final : public ProgramLoader {
 public:
  ScriptedLoader(CgaAdapter& adapter, ToneOutput& tones, LoadOutcome outcome)
      : adapter_(adapter), tones_(tones), outcome_(outcome) {}

  LoadOutcome loadAndRun(const LoadRequest& request) override {
    ++starts;
    path = request.path;
    tail = request.tail;
    environment.assign(request.environment.begin(), request.environment.end());
    cursor_at_start = adapter_.cursorPosition();
    cursor_hidden_at_start = adapter_.cursorHidden();
    shape_at_start = adapter_.cursorShape();
    tones_at_start = tones_.outputState();
    if (outcome_.started) {
      BiosTeletype(adapter_).write(bytesOf("CHILD\r\nOUTPUT\r\n"));
    }
    return outcome_;
  }

  int starts = 0;
  std::string path;
  std::vector<std::uint8_t> tail;
  std::vector<std::string> environment;
  CellPosition cursor_at_start;
  bool cursor_hidden_at_start = true;
  CursorShape shape_at_start;
  ToneOutput::OutputState tones_at_start = ToneOutput::OutputState::kPlaying;

 private:
  CgaAdapter& adapter_;
  ToneOutput& tones_;
  LoadOutcome outcome_;
};

// The program's machine after its reveal: mode 4 through setWidth, the text cursor at row 12,
// column 5, a tone sounding.
class RunCommandTest : public ::testing::Test {
 protected:
  RunCommandTest() {
    display.initDisplay();
    display.setScreenMode(2);
    display.setWidth(40);
    display.locate(12, 5);
    tones.playTone(440, 100.0);
  }

  std::optional<std::uint8_t> run(CommandExecution& commands, const char* text) {
    return testing::raisedError([&] { commands.runCommand(ByteString::fromAscii(text)); });
  }

  VirtualClock clock;
  CgaAdapter adapter;
  SpeakerTimeline speaker{[this] { return clock.now(); }};
  DisplayServices display{adapter};
  ToneOutput tones{clock, speaker};
  FloatUnit float_unit{[](std::uint16_t) {}};
};

TEST_F(RunCommandTest, WithoutAComspecEntryError5AndNothingElseDone) {
  ScriptedLoader loader(adapter, tones, {true, 0, std::nullopt});
  const std::vector<std::string> environment = {"comspec=/bin/sh", "COMSPECX=/bin/sh"};
  CommandExecution commands(environment, display, tones, float_unit, &loader);
  const std::uint64_t screen_before = adapter.changeCounter();
  const std::size_t waiting_before = tones.waitingTones();

  EXPECT_EQ(run(commands, "dir"), 5);
  EXPECT_EQ(loader.starts, 0);
  EXPECT_EQ(adapter.changeCounter(), screen_before) << "the screen is untouched";
  EXPECT_TRUE(adapter.cursorHidden());
  EXPECT_EQ(tones.outputState(), ToneOutput::OutputState::kPlaying) << "stopTones not called";
  EXPECT_EQ(tones.waitingTones(), waiting_before);
}

TEST_F(RunCommandTest, ChildGetsTheTailPathAndEnvironmentWithTonesStoppedAndTheCursorShown) {
  ScriptedLoader loader(adapter, tones, {true, 0, std::nullopt});
  const std::vector<std::string> environment = {"PATH=/bin", "COMSPEC=  C:\\COMMAND.COM",
                                                "TZ=UTC0"};
  CommandExecution commands(environment, display, tones, float_unit, &loader);
  const StartupCursorShape shape = display.state().startupCursorShape;

  EXPECT_EQ(run(commands, "cd c:\\"), std::nullopt);
  EXPECT_EQ(loader.starts, 1);
  EXPECT_EQ(loader.path, "C:\\COMMAND.COM");
  EXPECT_EQ(loader.tail, buildCommandTail(ByteString::fromAscii("cd c:\\")));
  EXPECT_EQ(loader.environment, environment);
  EXPECT_EQ(loader.tones_at_start, ToneOutput::OutputState::kOff);
  EXPECT_EQ(tones.waitingTones(), 0U);
  EXPECT_EQ(loader.cursor_at_start, (CellPosition{11, 4}));
  EXPECT_FALSE(loader.cursor_hidden_at_start);
  EXPECT_EQ(loader.shape_at_start, shape.shape);

  // Taken back: the cursor hidden at the text cursor, which the child's lines did not move.
  EXPECT_EQ(adapter.mode(), 4) << "no mode set for the child, none restored";
  EXPECT_TRUE(adapter.cursorHidden());
  EXPECT_EQ(adapter.cursorPosition(), (CellPosition{11, 4}));
  EXPECT_EQ(display.state().cursorRow, 12);
  EXPECT_EQ(display.state().cursorColumn, 5);
}

struct OutcomeCase {
  const char* name;
  LoadOutcome outcome;
  std::optional<std::uint8_t> error;
};

TEST_F(RunCommandTest, FailedStartsAndDeviceErrorsAreRaisedAfterTheMachineIsTakenBack) {
  const std::vector<OutcomeCase> cases = {
      {"ran", {true, 0, std::nullopt}, std::nullopt},
      {"file missing", {false, 2, std::nullopt}, 53},
      {"path missing", {false, 3, std::nullopt}, 76},
      {"too little memory", {false, 8, std::nullopt}, 7},
      {"bad environment", {false, 10, std::nullopt}, 242},
      {"code above 33", {false, 87, std::nullopt}, 75},
      {"device error while a started program loaded", {true, 0, 2}, 71},
      {"device error outranks the start's code", {false, 2, 0}, 70},
  };
  const std::vector<std::string> environment = {"COMSPEC=C:\\COMMAND.COM"};
  for (const OutcomeCase& c : cases) {
    ScriptedLoader loader(adapter, tones, c.outcome);
    CommandExecution commands(environment, display, tones, float_unit, &loader);
    adapter.setCursorHidden(true);
    EXPECT_EQ(run(commands, "dir"), c.error) << c.name;
    EXPECT_EQ(loader.starts, 1) << c.name;
    EXPECT_FALSE(loader.cursor_hidden_at_start) << c.name;
    EXPECT_TRUE(adapter.cursorHidden()) << c.name;
    EXPECT_EQ(adapter.cursorPosition(), (CellPosition{11, 4})) << c.name;
  }
}

TEST_F(RunCommandTest, WithoutALoaderTheInterpreterCountsAsAMissingFile) {
  const std::vector<std::string> environment = {"COMSPEC=C:\\COMMAND.COM"};
  CommandExecution commands(environment, display, tones, float_unit, nullptr);
  EXPECT_EQ(run(commands, "dir"), 53);
  EXPECT_EQ(tones.outputState(), ToneOutput::OutputState::kOff);
  EXPECT_TRUE(adapter.cursorHidden());
}

TEST_F(RunCommandTest, MachineTimeMovesOnlyByStopTonesWaitForTheNextTick) {
  ScriptedLoader loader(adapter, tones, {true, 0, std::nullopt});
  const std::vector<std::string> environment = {"COMSPEC=C:\\COMMAND.COM"};
  CommandExecution commands(environment, display, tones, float_unit, &loader);
  const MachineTime before = clock.now();
  run(commands, "dir");
  EXPECT_LE(clock.now() - before, kClockTickCounts);
  const MachineTime second = clock.now();
  run(commands, "dir");  // tones are off now: stopTones returns at once
  EXPECT_EQ(clock.now(), second);
}

TEST_F(RunCommandTest, AFaultSignalledBeforeTheCommandIsRecordedNotLostByTheUnitsReset) {
  ScriptedLoader loader(adapter, tones, {true, 0, std::nullopt});
  const std::vector<std::string> environment = {"COMSPEC=C:\\COMMAND.COM"};
  std::vector<std::uint16_t> recorded;
  FloatUnit unit([&recorded](std::uint16_t number) { recorded.push_back(number); });
  unit.loadSettings();
  CommandExecution commands(environment, display, tones, unit, &loader);
  std::feraiseexcept(FE_OVERFLOW);
  EXPECT_EQ(run(commands, "dir"), std::nullopt);
  EXPECT_EQ(recorded, std::vector<std::uint16_t>{6}) << "the next checkPending reports it";
  unit.loadSettings();
}

}  // namespace
}  // namespace zanfly
