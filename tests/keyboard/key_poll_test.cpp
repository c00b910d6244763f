// The key poll and the comparison of texts.
#include "keyboard/key_poll.hpp"

#include <gtest/gtest.h>

namespace zanfly {
namespace {

struct PollCase {
  const char* name;
  std::vector<PcKey> typed;
  std::vector<ByteString> polls;  // results of successive polls
};

void PrintTo(const PollCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyPoll : public ::testing::TestWithParam<PollCase> {};

TEST_P(KeyPoll, ReturnsOneKeyPerPollInTheOrderTyped) {
  const PollCase& c = GetParam();
  VirtualClock clock;
  KeyboardBuffer buffer;
  for (const PcKey& key : c.typed) {
    buffer.push(key);
  }
  for (const ByteString& expected : c.polls) {
    EXPECT_EQ(pollKey(buffer, clock), expected);
  }
  EXPECT_EQ(buffer.size(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyPoll,
    ::testing::Values(
        PollCase{"NothingTyped", {}, {{}, {}, {}}},
        PollCase{"ThreeKeysInOrderThenEmpty",
                 {{'x', 0x2D}, {'y', 0x15}, {'z', 0x2C}},
                 {{'x'}, {'y'}, {'z'}, {}}},
        PollCase{"EnterEscSpaceLetters",
                 {{13, 0x1C}, {27, 0x01}, {32, 0x39}, {'a', 0x1E}, {'A', 0x1E}},
                 {{13}, {27}, {32}, {97}, {65}}},
        PollCase{"ExtendedKeys", {{0, 59}, {0, 72}, {0, 45}}, {{0, 59}, {0, 72}, {0, 45}}},
        PollCase{"CtrlCIsAnOrdinaryKey", {{3, 0x2E}, {19, 0x1F}, {16, 0x19}}, {{3}, {19}, {16}}},
        PollCase{"BothCodesZeroIsStillAKey", {{0, 0}}, {{0, 0}, {}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(KeyPoll, AnEmptyPollMovesVirtualTimeByOneIdleStep) {
  VirtualClock clock;
  KeyboardBuffer buffer;
  pollKey(buffer, clock);
  EXPECT_EQ(clock.now(), VirtualClock::kIdleStepCounts);
  buffer.push({'a', 0x1E});
  pollKey(buffer, clock);
  EXPECT_EQ(clock.now(), VirtualClock::kIdleStepCounts);  // a key: no idling
}

struct CompareCase {
  ByteString left;
  ByteString right;
  TextOrder order;
};

void PrintTo(const CompareCase& c, std::ostream* os) {
  *os << c.left.size() << " vs " << c.right.size() << " bytes";
}

class TextComparison : public ::testing::TestWithParam<CompareCase> {};

TEST_P(TextComparison, ComparesUnsignedBytesThenLengths) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(compareText(c.left, c.right), c.order);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextComparison,
                         ::testing::Values(CompareCase{{}, {}, TextOrder::Equal},
                                           CompareCase{{'a'}, {}, TextOrder::Greater},
                                           CompareCase{{'a', 'b'}, {'a'}, TextOrder::Greater},
                                           CompareCase{{'a'}, {'b'}, TextOrder::Less},
                                           CompareCase{{200}, {100}, TextOrder::Greater},
                                           CompareCase{{0, 0}, {}, TextOrder::Greater},
                                           CompareCase{{0, 59}, {0, 59}, TextOrder::Equal},
                                           CompareCase{{}, {0}, TextOrder::Less}));

TEST(TextStore, TheVariableTakesTheFreshValue) {
  ByteString keyText{'a'};
  storeText(keyText, ByteString{0, 59});
  EXPECT_EQ(keyText, (ByteString{0, 59}));
  storeText(keyText, ByteString{});
  EXPECT_TRUE(keyText.empty());
}

TEST(ByteStringLimit, TextsAreCutAt32750Bytes) {
  const std::vector<std::uint8_t> long_bytes(40'000, 'x');
  EXPECT_EQ(ByteString(long_bytes).size(), ByteString::kMaxLength);
}

}  // namespace
}  // namespace zanfly
