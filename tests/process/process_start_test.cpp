// Whole runs of the process through the real services on the emulated machine, under virtual
// time: the alarm's pace, the reveal, the end, and the ways a run-time error is reported.
#include "process/process_start.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <map>

#include "prank/screen_texts.hpp"
#include "support/screen_text.hpp"
#include "support/typed_keys.hpp"

namespace zanfly {
namespace {

using testing::shownCell;
using testing::shownRow;
using testing::shownText;
using testing::TypedKey;

// A program loader whose starts all fail with one platform code.
class FailingLoader final : public ProgramLoader {
 public:
  explicit FailingLoader(std::uint16_t code) : code_(code) {}
  LoadOutcome loadAndRun(const LoadRequest&) override { return {false, code_, std::nullopt}; }

 private:
  std::uint16_t code_;
};

// One emulated PC with a process to run on it, and what its display refreshes saw.
struct Rig {
  explicit Rig(AdapterKind kind = AdapterKind::Color,
               std::optional<std::uint16_t> mode = std::nullopt)
      : adapter(kind, mode) {}

  VirtualClock clock;
  CgaAdapter adapter;
  KeyboardBuffer keyboard{[this] { clock.notify(); }};
  SpeakerTimeline speaker{[this] { return clock.now(); }};
  std::vector<std::string> environment;
  ProgramLoader* loader = nullptr;
  std::map<MachineTime, AdapterSnapshot> frames;  // at refreshes where the screen changed

  void keys(const std::vector<TypedKey>& typed) {
    testing::typeKeys(clock.scheduler(), keyboard, typed);
  }
  // Runs with a refresh watcher that keeps every changed screen, stopping at `limit`.
  ProcessOutcome run(MachineTime limit = 120 * kTimerInputHz) {
    std::uint64_t seen = ~std::uint64_t{0};
    clock.scheduler().scheduleEvery(0, kDisplayRefreshCounts, [this, &seen](MachineTime t) {
      if (adapter.changeCounter() != seen) {
        frames[t] = adapter.snapshot();
        seen = frames[t].change_count;
      }
    });
    clock.scheduler().scheduleAt(limit, [this](MachineTime) { clock.requestStop("limit"); });
    ProcessMachine machine{clock, adapter, keyboard, speaker, environment, loader};
    ProcessOutcome outcome = runProcess(machine);
    frames[clock.now()] = adapter.snapshot();
    return outcome;
  }
};

// The 1-based row of the text cursor after the reveal: 18, unless a long contact address makes
// the last line wrap. A report after the reveal stands on the next row (0-based: this number).
int rowAfterReveal() {
  const std::size_t last = revealLine10().size();
  return 17 + static_cast<int>((last + 39) / 40) + (last % 40 == 0 ? 1 : 0);
}
constexpr int kAfterReveal = -1;

// The outermost circle's radius: the rightmost lit pixel on the centre row, less the centre.
int outerRadius(const AdapterSnapshot& s) {
  if (s.mode != 6) {
    return -1;
  }
  for (int x = 639; x >= 250; --x) {
    if (s.pixels[static_cast<std::size_t>(100 * 640 + x)] != 0) {
      return x - 250;
    }
  }
  return 0;
}

TEST(ProcessRun, AlarmPacedByTheToneQueueThenRevealThenTheReportOfTheMissingInterpreter) {
  Rig rig;
  rig.keys({{3, "a"}, {5, "Enter"}});
  const ProcessOutcome outcome = rig.run();
  EXPECT_EQ(outcome.exitStatus, 0);

  // The first frame with a circle shows the radius-10 circle alone: the first tone waits for a
  // clock tick before the pass goes on to the warning.
  const auto first_circle = std::find_if(rig.frames.begin(), rig.frames.end(),
                                         [](const auto& f) { return outerRadius(f.second) > 0; });
  ASSERT_NE(first_circle, rig.frames.end());
  EXPECT_EQ(outerRadius(first_circle->second), 10);
  EXPECT_EQ(shownText(std::next(first_circle)->second, 11, 24, 27), "  I GOTCHA!  HAHAHAHAH!!!  ");
  EXPECT_EQ(shownRow(std::next(first_circle)->second, 14),
            " THE VORN VIRUS IS DESTROYING ALL YOUR FILES!!");

  // Once the queue is full (after 33 passes) a new circle comes every clock tick.
  std::vector<std::pair<MachineTime, int>> radii;
  for (const auto& [t, s] : rig.frames) {
    if (t > 5 * kClockTickCounts && t < 3 * kTimerInputHz && outerRadius(s) > 0) {
      radii.emplace_back(t, outerRadius(s));
    }
  }
  ASSERT_GT(radii.size(), 20U);
  for (std::size_t i = 1; i < radii.size(); ++i) {
    const double ticks = static_cast<double>(radii[i].first - radii[0].first) / kClockTickCounts;
    EXPECT_NEAR(radii[i].second - radii[0].second, ticks, 1.0) << "frame " << i;
  }

  // The reveal, brown on green in the 40-column mode, before the second key.
  const auto reveal = std::prev(rig.frames.upper_bound(5 * kTimerInputHz - 1));
  EXPECT_EQ(reveal->second.mode, 4);
  EXPECT_EQ(shownRow(reveal->second, 4), "ONLY KIDDING! THERE'S NO VIRUS! (whew!)");
  EXPECT_EQ(shownCell(reveal->second, 4, 0).color, 3);

  // No interpreter in the environment: error 5 for the first command, back in mode 3, row 19.
  const AdapterSnapshot& last = rig.frames.rbegin()->second;
  EXPECT_EQ(last.mode, 3);
  EXPECT_EQ(shownRow(last, rowAfterReveal()), "Error 5 at pgm-ctr: 330");
  EXPECT_EQ(outcome.state.errorNumber, 5);
  EXPECT_EQ(outcome.state.errorLocation, 330U);
}

// The keys of an error case: none, or the reveal at 1 s and the commands at 2 s.
const std::vector<TypedKey> kNoKeys;
const std::vector<TypedKey> kRevealThenCommands = {{1, "a"}, {2, "b"}};

struct ErrorCase {
  const char* name;
  AdapterKind kind;
  std::optional<std::uint16_t> mode;
  int raise_at_tick;  // a host floating-point flag raised during this clock tick's wait; -1 none
  int flag;
  std::vector<TypedKey> keys;
  std::uint16_t code;  // platform code of the failing loader; 0: none
  std::uint16_t number;
  std::uint32_t location;
  int report_row;  // 0-based; kAfterReveal for the row below the reveal
  int report_color;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class ErrorReport : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorReport, NamesTheErrorAndTheFailingCallAndEndsWithStatusZero) {
  const ErrorCase& c = GetParam();
  Rig rig(c.kind, c.mode);
  rig.keys(c.keys);
  std::optional<FailingLoader> loader;
  if (c.code != 0) {
    loader.emplace(c.code);
    rig.loader = &*loader;
    rig.environment.push_back("COMSPEC=C:\\COMMAND.COM");
  }
  if (c.raise_at_tick >= 0) {
    rig.clock.scheduler().scheduleAt(
        static_cast<MachineTime>(c.raise_at_tick) * kClockTickCounts + 1,
        [flag = c.flag](MachineTime) { std::feraiseexcept(flag); });
  }
  const ProcessOutcome outcome = rig.run();
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.state.errorNumber, c.number);
  EXPECT_EQ(outcome.state.errorLocation, c.location);
  const AdapterSnapshot& last = rig.frames.rbegin()->second;
  std::string expected = "Error " + std::to_string(c.number);
  if (c.location != 0) {
    expected += " at pgm-ctr: " + std::to_string(c.location);
  }
  const int row = c.report_row == kAfterReveal ? rowAfterReveal() : c.report_row;
  EXPECT_EQ(shownRow(last, row), expected);
  EXPECT_EQ(shownCell(last, row, 0).color, c.report_color);
  std::feclearexcept(FE_ALL_EXCEPT);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorReport,
    ::testing::Values(
        // setColor refused in mode 6; drawn there in colour 1 below the cursor's row 1.
        ErrorCase{"StartedInMode6", AdapterKind::Color, 6, -1, 0, kNoKeys, 0, 5, 20, 1, 1},
        // No 640x200 mode on a mono adapter: row 2, light grey on black.
        ErrorCase{"MonoAdapter", AdapterKind::Monochrome, std::nullopt, -1, 0, kNoKeys, 0, 5, 50, 1,
                  7},
        // An overflow while step 8's tone waits for its first clock tick: the checkPending after
        // it.
        ErrorCase{"OverflowInStep8", AdapterKind::Color, std::nullopt, 1, FE_OVERFLOW, kNoKeys, 0,
                  6, 81, 1, 7},
        // A division by zero during the final wait, pending when runCommand finds no
        // interpreter: the fault's number wins, with the location of runCommand's call.
        ErrorCase{"PendingFaultOutranksTheServicesNumber", AdapterKind::Color, std::nullopt, 30,
                  FE_DIVBYZERO, kRevealThenCommands, 0, 11, 330, kAfterReveal, 7},
        // A bad environment for the interpreter: 242, printed without a location.
        ErrorCase{"NumberFrom241UpHasNoLocation", AdapterKind::Color, std::nullopt, -1, 0,
                  kRevealThenCommands, 10, 242, 0, kAfterReveal, 7},
        ErrorCase{"InterpreterFileMissing", AdapterKind::Color, std::nullopt, -1, 0,
                  kRevealThenCommands, 2, 53, 330, kAfterReveal, 7}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ErrorReport, QueuedTonesSoundToTheEndBeforeTheReport) {
  Rig rig;
  auto& reader = rig.speaker.attachReader();
  // An overflow half a second in, while 32 tones wait in the queue.
  rig.clock.scheduler().scheduleAt(kTimerInputHz / 2,
                                   [](MachineTime) { std::feraiseexcept(FE_OVERFLOW); });
  const ProcessOutcome outcome = rig.run();
  EXPECT_EQ(outcome.state.errorNumber, 6);
  MachineTime last_silence = 0;
  for (const SpeakerChange* change = reader.peek(); change != nullptr; change = reader.peek()) {
    if (change->silent()) {
      last_silence = change->at;
    }
    reader.pop();
  }
  MachineTime report_time = 0;
  for (const auto& [t, s] : rig.frames) {
    // After the warning the cursor is at row 16: the report stands on row 17.
    if (s.mode == 3 && shownRow(s, 16).starts_with("Error 6")) {
      report_time = t;
      break;
    }
  }
  ASSERT_NE(report_time, 0U);
  EXPECT_GT(last_silence, kTimerInputHz / 2 + 30 * kClockTickCounts);
  EXPECT_GE(report_time + kDisplayRefreshCounts, last_silence);
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
}  // namespace zanfly
