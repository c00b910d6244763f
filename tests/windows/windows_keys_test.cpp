// Windows' key records as PC keys: the grey keys and the keypad told apart by the extended
// flag, Num Lock, Ctrl and Alt with letters, digits and punctuation (whose typed character
// Windows gives as a control code or not at all), Ctrl-C and Ctrl-Break, and characters of
// code page 437 beyond ASCII.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/windows/private/windows_keys.hpp"

namespace zanfly {
namespace {

struct Case {
  std::string what;
  WindowsKey key;
  std::optional<PcKey> expected;
};

ShiftState shift() {
  return ShiftState{.shift = true};
}
ShiftState ctrl() {
  return ShiftState{.ctrl = true};
}
ShiftState alt() {
  return ShiftState{.alt = true};
}

TEST(WindowsKeys, RecordsBecomeTheKeysTheKeyboardServicesGive) {
  const std::vector<Case> cases{
      {"a", {'A', 0x1E, false, u'a', {}}, PcKey{'a', 0x1E}},
      {"Shift+a", {'A', 0x1E, false, u'A', shift()}, PcKey{'A', 0x1E}},
      {"Ctrl+C", {'C', 0x2E, false, 3, ctrl()}, PcKey{3, 0x2E}},
      {"Alt+X", {'X', 0x2D, false, 0, alt()}, PcKey{0, 45}},
      {"Alt+1", {'1', 0x02, false, 0, alt()}, PcKey{0, 120}},
      {"Ctrl+[", {0xDB, 0x1A, false, 27, ctrl()}, PcKey{27, 0x1A}},
      {"Ctrl+Break", {0x03, 0x46, true, 0, ctrl()}, PcKey{0, 0}},
      {"Enter", {0x0D, 0x1C, false, 13, {}}, PcKey{13, 0x1C}},
      {"Escape", {0x1B, 0x01, false, 27, {}}, PcKey{27, 0x01}},
      {"Space", {0x20, 0x39, false, u' ', {}}, PcKey{32, 0x39}},
      {"F1", {0x70, 0x3B, false, 0, {}}, PcKey{0, 59}},
      {"Shift+F10", {0x79, 0x44, false, 0, shift()}, PcKey{0, 93}},
      {"grey Up", {0x26, 0x48, true, 0, {}}, PcKey{0, 72}},
      {"grey Home with Ctrl", {0x24, 0x47, true, 0, ctrl()}, PcKey{0, 119}},
      {"keypad 8 without Num Lock is Up", {0x26, 0x48, false, 0, {}}, PcKey{0, 72}},
      {"keypad 5 without Num Lock types nothing", {0x0C, 0x4C, false, 0, {}}, std::nullopt},
      {"keypad 7 with Num Lock", {0x67, 0x47, false, u'7', {.num_lock = true}}, PcKey{'7', 0x47}},
      {"a shift key alone", {0x10, 0x2A, false, 0, shift()}, std::nullopt},
      {"e acute (code page 437's 130)", {0xDE, 0x28, false, u'\u00e9', {}}, PcKey{130, 0x28}},
      {"a character code page 437 lacks", {0x41, 0x1E, false, u'\u0100', {}}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = pcKeyOfWindowsKey(c.key);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(got->character, c.expected->character) << c.what;
      EXPECT_EQ(got->scan, c.expected->scan) << c.what;
    }
  }
}

}  // namespace
}  // namespace zanfly
