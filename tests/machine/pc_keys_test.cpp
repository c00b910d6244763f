// The PC keyboard: what each named key and each typing key of the US layout puts in the keyboard
// buffer with each shift state, and the key script's names.
#include "machine/pc_keys.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zanfly {
namespace {

using Entry = std::optional<PcKey>;
constexpr Entry kNothing = std::nullopt;
Entry ext(int code) {
  return PcKey{0, static_cast<std::uint8_t>(code)};
}
Entry chr(int character, int scan) {
  return PcKey{static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan)};
}

constexpr ShiftState kPlain{};
constexpr ShiftState kShift{true, false, false, false};
constexpr ShiftState kCtrl{false, true, false, false};
constexpr ShiftState kAlt{false, false, true, false};

std::string describe(const Entry& entry) {
  if (!entry) {
    return "nothing";
  }
  return std::to_string(entry->character) + "/" + std::to_string(entry->scan);
}

struct NamedRow {
  PcKeyName name;
  const char* label;
  Entry plain, shift, ctrl, alt;
};

// The standard keyboard services' codes, key by key (the keypad's digit keys without Num Lock).
const NamedRow kNamedRows[] = {
    {PcKeyName::F1, "F1", ext(59), ext(84), ext(94), ext(104)},
    {PcKeyName::F2, "F2", ext(60), ext(85), ext(95), ext(105)},
    {PcKeyName::F3, "F3", ext(61), ext(86), ext(96), ext(106)},
    {PcKeyName::F4, "F4", ext(62), ext(87), ext(97), ext(107)},
    {PcKeyName::F5, "F5", ext(63), ext(88), ext(98), ext(108)},
    {PcKeyName::F6, "F6", ext(64), ext(89), ext(99), ext(109)},
    {PcKeyName::F7, "F7", ext(65), ext(90), ext(100), ext(110)},
    {PcKeyName::F8, "F8", ext(66), ext(91), ext(101), ext(111)},
    {PcKeyName::F9, "F9", ext(67), ext(92), ext(102), ext(112)},
    {PcKeyName::F10, "F10", ext(68), ext(93), ext(103), ext(113)},
    {PcKeyName::F11, "F11", ext(133), ext(135), ext(137), ext(139)},
    {PcKeyName::F12, "F12", ext(134), ext(136), ext(138), ext(140)},
    {PcKeyName::Up, "Up", ext(72), ext(72), ext(141), ext(152)},
    {PcKeyName::Down, "Down", ext(80), ext(80), ext(145), ext(160)},
    {PcKeyName::Left, "Left", ext(75), ext(75), ext(115), ext(155)},
    {PcKeyName::Right, "Right", ext(77), ext(77), ext(116), ext(157)},
    {PcKeyName::Home, "Home", ext(71), ext(71), ext(119), ext(151)},
    {PcKeyName::End, "End", ext(79), ext(79), ext(117), ext(159)},
    {PcKeyName::PageUp, "PageUp", ext(73), ext(73), ext(132), ext(153)},
    {PcKeyName::PageDown, "PageDown", ext(81), ext(81), ext(118), ext(161)},
    {PcKeyName::Insert, "Insert", ext(82), ext(82), ext(146), ext(162)},
    {PcKeyName::Delete, "Delete", ext(83), ext(83), ext(147), ext(163)},
    {PcKeyName::Enter, "Enter", chr(13, 0x1C), chr(13, 0x1C), chr(10, 0x1C), ext(0x1C)},
    {PcKeyName::Escape, "Escape", chr(27, 0x01), chr(27, 0x01), chr(27, 0x01), ext(0x01)},
    {PcKeyName::Tab, "Tab", chr(9, 0x0F), ext(0x0F), ext(148), ext(165)},
    {PcKeyName::Backspace, "Backspace", chr(8, 0x0E), chr(8, 0x0E), chr(127, 0x0E), ext(0x0E)},
    {PcKeyName::Space, "Space", chr(32, 0x39), chr(32, 0x39), chr(32, 0x39), chr(32, 0x39)},
    // Without Num Lock the digit keys are cursor keys and Shift makes them type digits; with
    // Alt they type a character code (assembled from the digits), so alone they give nothing.
    {PcKeyName::Keypad0, "Keypad0", ext(82), chr('0', 0x52), ext(146), kNothing},
    {PcKeyName::Keypad1, "Keypad1", ext(79), chr('1', 0x4F), ext(117), kNothing},
    {PcKeyName::Keypad2, "Keypad2", ext(80), chr('2', 0x50), ext(145), kNothing},
    {PcKeyName::Keypad3, "Keypad3", ext(81), chr('3', 0x51), ext(118), kNothing},
    {PcKeyName::Keypad4, "Keypad4", ext(75), chr('4', 0x4B), ext(115), kNothing},
    {PcKeyName::Keypad5, "Keypad5", kNothing, chr('5', 0x4C), ext(143), kNothing},
    {PcKeyName::Keypad6, "Keypad6", ext(77), chr('6', 0x4D), ext(116), kNothing},
    {PcKeyName::Keypad7, "Keypad7", ext(71), chr('7', 0x47), ext(119), kNothing},
    {PcKeyName::Keypad8, "Keypad8", ext(72), chr('8', 0x48), ext(141), kNothing},
    {PcKeyName::Keypad9, "Keypad9", ext(73), chr('9', 0x49), ext(132), kNothing},
    {PcKeyName::KeypadPeriod, "KeypadPeriod", ext(83), chr('.', 0x53), ext(147), kNothing},
    {PcKeyName::KeypadSlash, "KeypadSlash", chr('/', 0x35), chr('/', 0x35), ext(149), ext(164)},
    {PcKeyName::KeypadStar, "KeypadStar", chr('*', 0x37), chr('*', 0x37), ext(150), ext(0x37)},
    {PcKeyName::KeypadMinus, "KeypadMinus", chr('-', 0x4A), chr('-', 0x4A), ext(142), ext(0x4A)},
    {PcKeyName::KeypadPlus, "KeypadPlus", chr('+', 0x4E), chr('+', 0x4E), ext(144), ext(0x4E)},
    {PcKeyName::KeypadEnter, "KeypadEnter", chr(13, 0x1C), chr(13, 0x1C), chr(10, 0x1C), ext(166)},
    {PcKeyName::PrintScreen, "PrintScreen", kNothing, kNothing, ext(114), kNothing},
    {PcKeyName::Pause, "Pause", kNothing, kNothing, chr(0, 0), kNothing},
};

TEST(PcKeys, EveryNamedKeyGivesTheStandardServicesCodeInEachShiftState) {
  for (const NamedRow& row : kNamedRows) {
    EXPECT_EQ(pcKeyOf(row.name, kPlain), row.plain) << row.label << " " << describe(row.plain);
    EXPECT_EQ(pcKeyOf(row.name, kShift), row.shift) << "Shift+" << row.label;
    EXPECT_EQ(pcKeyOf(row.name, kCtrl), row.ctrl) << "Ctrl+" << row.label;
    EXPECT_EQ(pcKeyOf(row.name, kAlt), row.alt) << "Alt+" << row.label;
    // Alt ranks over Ctrl, Ctrl over Shift.
    EXPECT_EQ(pcKeyOf(row.name, ShiftState{true, true, true, false}), row.alt) << row.label;
    EXPECT_EQ(pcKeyOf(row.name, ShiftState{true, true, false, false}), row.ctrl) << row.label;
  }
  EXPECT_EQ(static_cast<int>(std::size(kNamedRows)), static_cast<int>(PcKeyName::Pause) + 1)
      << "every name has a row";
}

TEST(PcKeys, NumLockMakesTheKeypadDigitKeysTypeAndShiftMakesThemCursorKeys) {
  ShiftState num_lock{};
  num_lock.num_lock = true;
  ShiftState shifted_num_lock = num_lock;
  shifted_num_lock.shift = true;
  for (const NamedRow& row : kNamedRows) {
    const bool digit_key = row.name >= PcKeyName::Keypad0 && row.name <= PcKeyName::KeypadPeriod;
    // With Num Lock on, plain and Shift trade places on the digit keys; nothing else changes.
    EXPECT_EQ(pcKeyOf(row.name, num_lock), digit_key ? row.shift : row.plain) << row.label;
    EXPECT_EQ(pcKeyOf(row.name, shifted_num_lock), digit_key ? row.plain : row.shift) << row.label;
    ShiftState ctrl = kCtrl;
    ctrl.num_lock = true;
    EXPECT_EQ(pcKeyOf(row.name, ctrl), row.ctrl) << row.label;
  }
}

TEST(PcKeys, TypingKeysGiveTheirCharacterAndTheKeysUsScanCode) {
  const std::pair<std::string_view, int> rows[] = {
      {"1234567890-=", 0x02}, {"!@#$%^&*()_+", 0x02}, {"qwertyuiop[]", 0x10},
      {"QWERTYUIOP{}", 0x10}, {"asdfghjkl;'`", 0x1E}, {"ASDFGHJKL:\"~", 0x1E},
      {"\\zxcvbnm,./", 0x2B}, {"|ZXCVBNM<>?", 0x2B},
  };
  int typed = 0;
  for (const auto& [characters, first_scan] : rows) {
    for (std::size_t i = 0; i < characters.size(); ++i) {
      const char c = characters[i];
      const Entry expected = chr(static_cast<unsigned char>(c), first_scan + static_cast<int>(i));
      EXPECT_EQ(pcKeyOfCharacter(c), expected) << c;
      EXPECT_EQ(scanCodeOfCharacter(c), expected->scan) << c;
      ++typed;
    }
  }
  EXPECT_EQ(pcKeyOfCharacter(' '), chr(32, 0x39));
  EXPECT_EQ(typed + 1, 0x7F - 0x20) << "every printable character has a key";
  // Shift with an unshifted character types the key's shifted one.
  EXPECT_EQ(pcKeyOfCharacter('a', kShift), chr('A', 0x1E));
  EXPECT_EQ(pcKeyOfCharacter('1', kShift), chr('!', 0x02));
  EXPECT_EQ(pcKeyOfCharacter('/', kShift), chr('?', 0x35));
  EXPECT_EQ(pcKeyOfCharacter('A', kShift), chr('A', 0x1E));
  for (const char c : {'\0', '\t', '\r', '\x1b', '\x7f', '\x80', '\xe9'}) {
    EXPECT_EQ(pcKeyOfCharacter(c), kNothing) << int{c};
    EXPECT_EQ(pcKeyOfCharacter(c, kCtrl), kNothing) << int{c};
    EXPECT_EQ(scanCodeOfCharacter(c), 0) << int{c};
  }
}

TEST(PcKeys, CtrlGivesControlCodesOnLettersAndAFewPunctuationKeys) {
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const Entry expected = chr(letter - 'a' + 1, scanCodeOfCharacter(letter));
    EXPECT_EQ(pcKeyOfCharacter(letter, kCtrl), expected) << letter;
    EXPECT_EQ(pcKeyOfCharacter(static_cast<char>(letter - 'a' + 'A'), kCtrl), expected)
        << "Ctrl ranks over Shift: " << letter;
  }
  const std::pair<std::string_view, Entry> punctuation[] = {
      {"2@", ext(3)},         {"6^", chr(30, 0x07)}, {"-_", chr(31, 0x0C)}, {"[{", chr(27, 0x1A)},
      {"\\|", chr(28, 0x2B)}, {"]}", chr(29, 0x1B)}, {" ", chr(32, 0x39)},  {"1!", kNothing},
      {"=+", kNothing},       {";:", kNothing},      {"'\"", kNothing},     {"`~", kNothing},
      {",<", kNothing},       {".>", kNothing},      {"/?", kNothing},      {"0)", kNothing},
  };
  for (const auto& [characters, expected] : punctuation) {
    for (const char c : characters) {
      EXPECT_EQ(pcKeyOfCharacter(c, kCtrl), expected) << "Ctrl+" << c;
    }
  }
}

TEST(PcKeys, AltGivesTheKeysExtendedCodeAndItsOwnCodesOnTheDigitRow) {
  const std::string_view digit_row = "1234567890-=";
  const std::string_view shifted_digit_row = "!@#$%^&*()_+";
  for (std::size_t i = 0; i < digit_row.size(); ++i) {
    EXPECT_EQ(pcKeyOfCharacter(digit_row[i], kAlt), ext(120 + static_cast<int>(i))) << digit_row[i];
    EXPECT_EQ(pcKeyOfCharacter(shifted_digit_row[i], kAlt), ext(120 + static_cast<int>(i)))
        << "Alt ranks over Shift: " << shifted_digit_row[i];
  }
  for (const char c : std::string_view("qwertyuiop[]asdfghjkl;'`\\zxcvbnm,./QZ{}:\"~|<>?")) {
    EXPECT_EQ(pcKeyOfCharacter(c, kAlt), ext(scanCodeOfCharacter(c))) << c;
    EXPECT_EQ(pcKeyOfCharacter(c, ShiftState{false, true, true, false}),
              ext(scanCodeOfCharacter(c)))
        << "Alt ranks over Ctrl: " << c;
  }
  EXPECT_EQ(pcKeyOfCharacter('x', kAlt), ext(45));
  EXPECT_EQ(pcKeyOfCharacter(' ', kAlt), chr(32, 0x39));
}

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

INSTANTIATE_TEST_SUITE_P(
    Table, KeyNames,
    ::testing::Values(
        NameCase{"a", {97, 0x1E}}, NameCase{"A", {65, 0x1E}}, NameCase{"7", {55, 0x08}},
        NameCase{"?", {63, 0x35}}, NameCase{" ", {32, 0x39}}, NameCase{"Space", {32, 0x39}},
        NameCase{"Enter", {13, 28}}, NameCase{"return", {13, 28}}, NameCase{"Esc", {27, 1}},
        NameCase{"Escape", {27, 1}}, NameCase{"Tab", {9, 15}}, NameCase{"Backspace", {8, 14}},
        NameCase{"F1", {0, 59}}, NameCase{"F10", {0, 68}}, NameCase{"F12", {0, 134}},
        NameCase{"Up", {0, 72}}, NameCase{"down", {0, 80}}, NameCase{"Left", {0, 75}},
        NameCase{"Right", {0, 77}}, NameCase{"Home", {0, 71}}, NameCase{"End", {0, 79}},
        NameCase{"PgUp", {0, 73}}, NameCase{"PgDn", {0, 81}}, NameCase{"Ins", {0, 82}},
        NameCase{"Insert", {0, 82}}, NameCase{"Del", {0, 83}}, NameCase{"DELETE", {0, 83}},
        NameCase{"Alt+X", {0, 45}}, NameCase{"alt+q", {0, 16}}, NameCase{"Ctrl+C", {3, 46}},
        NameCase{"Ctrl+Z", {26, 44}}));

TEST(KeyNames, UnknownNamesAreRefused) {
  for (const char* name :
       {"", "Foo", "F13", "Alt+1", "Ctrl+", "ab", "\x01", "\x7f", "Ctrl+[", "Alt+F1"}) {
    EXPECT_FALSE(pcKeyFromName(name).has_value()) << name;
  }
}

}  // namespace
}  // namespace zanfly
