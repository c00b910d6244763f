// The program's sequence against the recording double: the exact calls, their order and
// arguments, the loops and their jumps, the key waits, the report locations.
#include "prank/prank_sequence.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <set>

#include "runtime/run_time_error.hpp"
#include "support/raised_error.hpp"
#include "support/recording_services.hpp"

namespace zanfly {
namespace {

using testing::CallLimitReached;
using testing::RecordingServices;

constexpr PcKey kKeyA{'a', 0x1E};
constexpr PcKey kKeyB{'b', 0x30};

// Runs the sequence to its end (or to the call limit).
void run(RecordingServices& services) {
  try {
    runPrankSequence(services, services.floatUnit);
  } catch (const ProgramEnded&) {
  } catch (const CallLimitReached&) {
  }
}

const std::vector<std::string> kStart = {
    "initProgram()",
    "setColor(2,6,-)",
    "clearScreen()",
    "checkPending()",
};

const std::vector<std::string> kFirstPass = {
    "setScreenMode(2)",
    "drawCircle(250,100,10)",
    "checkPending()",
    "checkPending()",
    "playTone(211,1)",
    "checkPending()",
    "checkPending()",
    "locate(12,25)",
    "printString(\"  I GOTCHA!  HAHAHAHAH!!!  \")",
    "printNewline()",
    "printNewline()",
    "printNewline()",
    "printString(\" THE VORN VIRUS IS DESTROYING ALL YOUR FILES!!  \")",
    "printNewline()",
};

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

TEST(PrankSequence, KeysWaitingAtTheStartRunOnePassTheRevealAndBothCommands) {
  RecordingServices services;
  services.keys.push(kKeyA);
  services.keys.push(kKeyB);  // typed together: the second ends the final wait at once
  run(services);

  const auto expected = concat({
      kStart,
      kFirstPass,
      {"pollKey(\"a\")",
       "storeText(\"a\")",
       "compareText(\"a\",\"\")",
       "setWidth(40)",
       "setColor(2,6,-)",
       "printNewline()",
       "printNewline()",
       "printNewline()",
       "printNewline()",
       "printString(\"ONLY KIDDING! THERE'S NO VIRUS! (whew!)\")",
       "printNewline()",
       "printString(\"but I had you worried, didn't I ??\\x168\\x168\")",
       "printNewline()",
       "printNewline()",
       "printNewline()",
       "printString(\"for only $5.00 you can get the latest\")",
       "printNewline()",
       "printString(\"zanfly .exe (vorn practical joke)\")",
       "printNewline()",
       "printString(\"file series- put them in your friends\")",
       "printNewline()",
       "printString(\"autoexec.bat or on a boot diskette\")",
       "printNewline()",
       "printString(\"and watch them squirm!\")",
       "printNewline()",
       "printNewline()",
       "printString(\"I Wrote this program in a week and \")",
       "printNewline()",
       "printString(\"compiled it with a freeware compiler\")",
       "printNewline()"},
  });
  ASSERT_GE(services.calls.size(), expected.size());
  EXPECT_EQ(services.texts(0, expected.size()), expected);
  const auto tail = services.texts(expected.size());
  ASSERT_EQ(tail.size(), 10U);
  EXPECT_TRUE(tail[0].starts_with("printString(\"email address- "));
  EXPECT_EQ(tail[1], "printNewline()");
  const std::vector<std::string> end = {
      "pollKey(\"b\")", "storeText(\"b\")",    "compareText(\"b\",\"\")", "runCommand(\"cd c:\\\")",
      "checkPending()", "runCommand(\"dir\")", "checkPending()",          "endProgram()"};
  EXPECT_EQ(std::vector<std::string>(tail.begin() + 2, tail.end()), end);
}

TEST(PrankSequence, OneCycleDrawsCirclesTenToThreeHundredThenRestartsAtTen) {
  RecordingServices services;
  services.on_call = [&](const testing::RecordedCall& call) {
    if (call.op == "drawCircle" && services.countOf("drawCircle") == 292) {
      throw CallLimitReached{};
    }
  };
  run(services);

  std::vector<float> radii;
  std::vector<int> frequencies;
  std::size_t polls = 0;
  std::size_t clears = 0;
  for (const auto& call : services.calls) {
    if (call.op == "drawCircle") {
      radii.push_back(call.radius);
    } else if (call.op == "playTone") {
      frequencies.push_back(call.frequency);
    } else if (call.op == "pollKey") {
      ++polls;
    } else if (call.op == "clearScreen") {
      ++clears;
      EXPECT_TRUE(clears == 1 || radii.size() == 291) << "restart after " << radii.size();
    }
  }
  ASSERT_EQ(radii.size(), 292U);
  for (std::size_t k = 0; k < 291; ++k) {
    EXPECT_EQ(radii[k], 10.0F + static_cast<float>(k));
    EXPECT_EQ(frequencies[k], 211 + static_cast<int>(k));
  }
  EXPECT_EQ(radii[291], 10.0F);
  EXPECT_EQ(polls, 290U);
  EXPECT_EQ(clears, 2U);
}

TEST(PrankSequence, KeyTypedDuringTheRadius300PassIsTakenByTheNextCyclesFirstPoll) {
  RecordingServices services(20'000);
  services.on_call = [&](const testing::RecordedCall& call) {
    if (call.op == "drawCircle" && call.radius == 300.0F) {
      services.keys.push(kKeyA);
    }
  };
  run(services);

  std::size_t circle300 = 0;
  while (services.calls[circle300].text != "drawCircle(250,100,300)") {
    ++circle300;
  }
  const auto after = services.texts(circle300 + 1);
  const auto expected = concat({
      {"checkPending()", "checkPending()", "playTone(501,1)", "checkPending()", "checkPending()",
       "clearScreen()", "checkPending()"},
      kFirstPass,
      {"pollKey(\"a\")", "storeText(\"a\")", "compareText(\"a\",\"\")", "setWidth(40)"},
  });
  ASSERT_GE(after.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(after.begin(),
                                     after.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
  // The 290 polls of the first cycle found nothing; the key waited through the restart.
  std::size_t empty_polls = 0;
  for (const auto& call : services.calls) {
    if (call.text == "pollKey(\"a\")") {
      break;
    }
    empty_polls += call.op == "pollKey" ? 1U : 0U;
  }
  EXPECT_EQ(empty_polls, 290U);
}

TEST(PrankSequence, AnExtendedKeyEndsEitherWait) {
  RecordingServices services(1'000);
  services.keys.push(PcKey{0, 59});  // F1
  services.keys.push(PcKey{0, 0});   // both codes 0: still a key
  run(services);
  EXPECT_EQ(services.countOf("runCommand"), 2U);
  EXPECT_EQ(services.countOf("endProgram"), 1U);
  EXPECT_EQ(services.countOf("drawCircle"), 1U);
}

TEST(PrankSequence, FinalWaitPollsUntilTheSecondKeyWithoutCheckingFaults) {
  RecordingServices services(10'000);
  services.keys.push(kKeyA);
  run(services);  // no second key: polls until the call limit
  const std::size_t reveal_end = services.countOf("setWidth");
  ASSERT_EQ(reveal_end, 1U);
  std::size_t last_print = 0;
  for (std::size_t i = 0; i < services.calls.size(); ++i) {
    if (services.calls[i].op == "printNewline") {
      last_print = i;
    }
  }
  for (std::size_t i = last_print + 1; i < services.calls.size(); ++i) {
    const auto& op = services.calls[i].op;
    ASSERT_TRUE(op == "pollKey" || op == "storeText" || op == "compareText") << op;
  }
}

TEST(PrankSequence, ReportLocationsAreNonZeroDistinctPerCallSiteAndIncreasing) {
  RecordingServices services;
  services.keys.push(kKeyA);
  services.keys.push(kKeyB);
  run(services);
  // Without repeated loops the run passes every call site once, in the sequence's order.
  std::uint32_t previous = 0;
  for (const auto& call : services.calls) {
    EXPECT_GT(call.at, previous) << call.text;
    previous = call.at;
  }
  EXPECT_EQ(services.calls.front().at, 10U);
  EXPECT_EQ(services.calls.back().at, 350U);
}

// A coprocessor whose arithmetic goes out of range at a chosen step.
class FaultingFloatUnit final : public FloatUnit {
 public:
  using FloatUnit::FloatUnit;
  bool overflowAdd = false;
  bool hugeFrequency = false;
  float addToSingle(float value, long double addend) override {
    if (overflowAdd) {
      volatile float big = FLT_MAX;
      return big * 2.0F;  // raises the host's overflow flag
    }
    return FloatUnit::addToSingle(value, addend);
  }
  long double addExtended(long double value, long double addend) override {
    return hugeFrequency ? 1.0e6L : FloatUnit::addExtended(value, addend);
  }
};

struct FaultCase {
  const char* name;
  bool overflowAdd;
  bool hugeFrequency;
  std::uint16_t fault;
  std::uint32_t at;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class PrankArithmetic : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PrankArithmetic, AFaultIsSeenByTheNextCheckPending) {
  const FaultCase& c = GetParam();
  RecordingServices services;
  FaultingFloatUnit fpu([&](std::uint16_t n) {
    if (services.pendingFault == 0) {
      services.pendingFault = n;
    }
  });
  fpu.overflowAdd = c.overflowAdd;
  fpu.hugeFrequency = c.hugeFrequency;
  // checkPending raises number 0: the pending fault supplies the number.
  EXPECT_EQ(testing::raisedError([&] { runPrankSequence(services, fpu); }), 0);
  EXPECT_EQ(services.pendingFault, c.fault);
  EXPECT_EQ(services.calls.back().text, "checkPending()");
  EXPECT_EQ(services.calls.back().at, c.at);
}

INSTANTIATE_TEST_SUITE_P(Faults, PrankArithmetic,
                         ::testing::Values(FaultCase{"OverflowInTheRadiusStep", true, false, 6, 70},
                                           FaultCase{"FrequencyOutOfRangeForA16BitInteger", false,
                                                     true, 6, 81}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PrankArithmetic, ConversionRoundsHalvesToEvenAndRefusesOutOfRange) {
  std::vector<std::uint16_t> faults;
  FloatUnit fpu([&](std::uint16_t n) { faults.push_back(n); });
  fpu.loadSettings();
  EXPECT_EQ(fpu.toInt16(210.5L), 210);
  EXPECT_EQ(fpu.toInt16(211.5L), 212);
  EXPECT_EQ(fpu.toInt16(-32768.5L), -32768);
  EXPECT_EQ(fpu.toInt16(32767.4L), 32767);
  EXPECT_TRUE(faults.empty());
  EXPECT_EQ(fpu.toInt16(32767.5L), -32768);
  EXPECT_EQ(faults, std::vector<std::uint16_t>{6});
}

}  // namespace
}  // namespace zanfly
