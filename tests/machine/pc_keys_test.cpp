// Key names and their PC codes.
#include "machine/pc_keys.hpp"

#include <gtest/gtest.h>

namespace zanfly {
namespace {

struct NameCase {
  const char* name;
  PcKey key;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(KeyNames, GiveTheStandardKeyboardServicesCodes) {
  const auto key = pcKeyFromName(GetParam().name);
  ASSERT_TRUE(key.has_value()) << GetParam().name;
  EXPECT_EQ(key->character, GetParam().key.character) << GetParam().name;
  EXPECT_EQ(key->scan, GetParam().key.scan) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Table, KeyNames,
                         ::testing::Values(NameCase{"a", {97, 0x1E}}, NameCase{"A", {65, 0x1E}},
                                           NameCase{"7", {55, 0x08}}, NameCase{"?", {63, 0x35}},
                                           NameCase{"Space", {32, 0x39}},
                                           NameCase{"Enter", {13, 28}}, NameCase{"Esc", {27, 1}},
                                           NameCase{"Tab", {9, 15}}, NameCase{"Backspace", {8, 14}},
                                           NameCase{"F1", {0, 59}}, NameCase{"F10", {0, 68}},
                                           NameCase{"F12", {0, 134}}, NameCase{"Up", {0, 72}},
                                           NameCase{"down", {0, 80}}, NameCase{"Left", {0, 75}},
                                           NameCase{"Right", {0, 77}}, NameCase{"Home", {0, 71}},
                                           NameCase{"End", {0, 79}}, NameCase{"PgUp", {0, 73}},
                                           NameCase{"PgDn", {0, 81}}, NameCase{"Ins", {0, 82}},
                                           NameCase{"Del", {0, 83}}, NameCase{"Alt+X", {0, 45}},
                                           NameCase{"alt+q", {0, 16}}, NameCase{"Ctrl+C", {3, 46}},
                                           NameCase{"Ctrl+Z", {26, 44}}));

TEST(KeyNames, UnknownNamesAreRefused) {
  for (const char* name : {"", "Foo", "F13", "Alt+1", "Ctrl+", "ab", "\x01"}) {
    EXPECT_FALSE(pcKeyFromName(name).has_value()) << name;
  }
}

}  // namespace
}  // namespace zanfly
