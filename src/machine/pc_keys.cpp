// The standard keyboard services' codes: the named keys' table by shift state, the US layout's
// typing keys with Ctrl and Alt, and the key script's names on top of both.
#include "machine/pc_keys.hpp"

#include <array>
#include <cctype>
#include <cstddef>
#include <string>

namespace zanfly {
namespace {

// One entry of a table: a key code, or nothing in the buffer.
struct Code {
  bool present = false;
  PcKey key;
};

constexpr Code kNone{};
constexpr Code ext(std::uint8_t code) {
  return Code{true, PcKey{0, code}};
}
constexpr Code chr(std::uint8_t character, std::uint8_t scan) {
  return Code{true, PcKey{character, scan}};
}

std::optional<PcKey> keyOf(const Code& code) {
  if (!code.present) {
    return std::nullopt;
  }
  return code.key;
}

// A named key's codes plain, with Shift, with Ctrl and with Alt.
struct ShiftCodes {
  Code plain;
  Code shift;
  Code ctrl;
  Code alt;
};

constexpr ShiftCodes functionKey(int index) {
  if (index < 10) {
    const auto n = static_cast<std::uint8_t>(index);
    return {ext(59 + n), ext(84 + n), ext(94 + n), ext(104 + n)};
  }
  const auto n = static_cast<std::uint8_t>(index - 10);
  return {ext(133 + n), ext(135 + n), ext(137 + n), ext(139 + n)};
}

// Indexed by PcKeyName from F1 to Space, then from KeypadSlash to Pause.
constexpr std::array<ShiftCodes, 27> kKeys{{
    functionKey(0),
    functionKey(1),
    functionKey(2),
    functionKey(3),
    functionKey(4),
    functionKey(5),
    functionKey(6),
    functionKey(7),
    functionKey(8),
    functionKey(9),
    functionKey(10),
    functionKey(11),
    {ext(72), ext(72), ext(141), ext(152)},                        // Up
    {ext(80), ext(80), ext(145), ext(160)},                        // Down
    {ext(75), ext(75), ext(115), ext(155)},                        // Left
    {ext(77), ext(77), ext(116), ext(157)},                        // Right
    {ext(71), ext(71), ext(119), ext(151)},                        // Home
    {ext(79), ext(79), ext(117), ext(159)},                        // End
    {ext(73), ext(73), ext(132), ext(153)},                        // PageUp
    {ext(81), ext(81), ext(118), ext(161)},                        // PageDown
    {ext(82), ext(82), ext(146), ext(162)},                        // Insert
    {ext(83), ext(83), ext(147), ext(163)},                        // Delete
    {chr(13, 0x1C), chr(13, 0x1C), chr(10, 0x1C), ext(0x1C)},      // Enter
    {chr(27, 0x01), chr(27, 0x01), chr(27, 0x01), ext(0x01)},      // Escape
    {chr(9, 0x0F), ext(0x0F), ext(148), ext(165)},                 // Tab
    {chr(8, 0x0E), chr(8, 0x0E), chr(127, 0x0E), ext(0x0E)},       // Backspace
    {chr(32, 0x39), chr(32, 0x39), chr(32, 0x39), chr(32, 0x39)},  // Space
}};

constexpr std::array<ShiftCodes, 7> kKeypadOperators{{
    {chr('/', 0x35), chr('/', 0x35), ext(149), ext(164)},     // KeypadSlash
    {chr('*', 0x37), chr('*', 0x37), ext(150), ext(0x37)},    // KeypadStar
    {chr('-', 0x4A), chr('-', 0x4A), ext(142), ext(0x4A)},    // KeypadMinus
    {chr('+', 0x4E), chr('+', 0x4E), ext(144), ext(0x4E)},    // KeypadPlus
    {chr(13, 0x1C), chr(13, 0x1C), chr(10, 0x1C), ext(166)},  // KeypadEnter
    {kNone, kNone, ext(114), kNone},                          // PrintScreen
    {kNone, kNone, chr(0, 0), kNone},                         // Pause: Ctrl+Break
}};

// The keypad's digit and period keys: the character they type, their scan code, the cursor or
// editing key they are without Num Lock, and their code with Ctrl. Indexed from Keypad0.
struct KeypadKey {
  char character;
  std::uint8_t scan;
  Code editing;
  Code ctrl;
};

constexpr std::array<KeypadKey, 11> kKeypadKeys{{
    {'0', 0x52, ext(82), ext(146)},
    {'1', 0x4F, ext(79), ext(117)},
    {'2', 0x50, ext(80), ext(145)},
    {'3', 0x51, ext(81), ext(118)},
    {'4', 0x4B, ext(75), ext(115)},
    {'5', 0x4C, kNone, ext(143)},
    {'6', 0x4D, ext(77), ext(116)},
    {'7', 0x47, ext(71), ext(119)},
    {'8', 0x48, ext(72), ext(141)},
    {'9', 0x49, ext(73), ext(132)},
    {'.', 0x53, ext(83), ext(147)},
}};

const Code& byShift(const ShiftCodes& codes, ShiftState state) {
  return state.alt ? codes.alt : state.ctrl ? codes.ctrl : state.shift ? codes.shift : codes.plain;
}

// The US layout by rows of keys: unshifted and shifted characters, and the scan code of each
// row's first key; shifted characters share their key's code.
constexpr std::array<std::string_view, 4> kRows{"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",
                                                "\\zxcvbnm,./"};
constexpr std::array<std::string_view, 4> kShiftedRows{"!@#$%^&*()_+", "QWERTYUIOP{}",
                                                       "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
constexpr std::array<std::uint8_t, 4> kRowStart{0x02, 0x10, 0x1E, 0x2B};

// A typing key of the US layout: the characters it types without and with Shift.
struct TypingKey {
  char plain = 0;
  char shifted = 0;
  std::uint8_t scan = 0;
};

std::optional<TypingKey> typingKeyOf(char c) {
  for (std::size_t row = 0; row < kRows.size(); ++row) {
    for (const auto& keys : {kRows[row], kShiftedRows[row]}) {
      const auto at = keys.find(c);
      if (at != std::string_view::npos) {
        return TypingKey{kRows[row][at], kShiftedRows[row][at],
                         static_cast<std::uint8_t>(kRowStart[row] + at)};
      }
    }
  }
  return std::nullopt;
}

std::optional<PcKey> ctrlCode(const TypingKey& key) {
  if (key.plain >= 'a' && key.plain <= 'z') {
    return PcKey{static_cast<std::uint8_t>(key.plain - 'a' + 1), key.scan};
  }
  switch (key.plain) {
    case '2': return PcKey{0, 3};  // the NUL character, which reads as extended code 3
    case '6': return PcKey{30, key.scan};
    case '-': return PcKey{31, key.scan};
    case '[': return PcKey{27, key.scan};
    case '\\': return PcKey{28, key.scan};
    case ']': return PcKey{29, key.scan};
    default: return std::nullopt;
  }
}

std::optional<PcKey> altCode(const TypingKey& key) {
  // The top row's digits, minus and equals have codes of their own.
  const auto at = kRows[0].find(key.plain);
  if (at != std::string_view::npos) {
    return PcKey{0, static_cast<std::uint8_t>(120 + at)};
  }
  return PcKey{0, key.scan};
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower;
}

struct ScriptName {
  std::string_view name;
  PcKeyName key;
};

constexpr std::array<ScriptName, 31> kScriptNames{{
    {"space", PcKeyName::Space},
    {"enter", PcKeyName::Enter},
    {"return", PcKeyName::Enter},
    {"esc", PcKeyName::Escape},
    {"escape", PcKeyName::Escape},
    {"tab", PcKeyName::Tab},
    {"backspace", PcKeyName::Backspace},
    {"f1", PcKeyName::F1},
    {"f2", PcKeyName::F2},
    {"f3", PcKeyName::F3},
    {"f4", PcKeyName::F4},
    {"f5", PcKeyName::F5},
    {"f6", PcKeyName::F6},
    {"f7", PcKeyName::F7},
    {"f8", PcKeyName::F8},
    {"f9", PcKeyName::F9},
    {"f10", PcKeyName::F10},
    {"f11", PcKeyName::F11},
    {"f12", PcKeyName::F12},
    {"up", PcKeyName::Up},
    {"down", PcKeyName::Down},
    {"left", PcKeyName::Left},
    {"right", PcKeyName::Right},
    {"home", PcKeyName::Home},
    {"end", PcKeyName::End},
    {"pgup", PcKeyName::PageUp},
    {"pgdn", PcKeyName::PageDown},
    {"ins", PcKeyName::Insert},
    {"insert", PcKeyName::Insert},
    {"del", PcKeyName::Delete},
    {"delete", PcKeyName::Delete},
}};

}  // namespace

std::optional<PcKey> pcKeyOf(PcKeyName name, ShiftState state) {
  const auto index = static_cast<std::size_t>(name);
  constexpr auto kFirstKeypad = static_cast<std::size_t>(PcKeyName::Keypad0);
  constexpr auto kFirstOperator = static_cast<std::size_t>(PcKeyName::KeypadSlash);
  if (index < kFirstKeypad) {
    return keyOf(byShift(kKeys[index], state));
  }
  if (index >= kFirstOperator) {
    return keyOf(byShift(kKeypadOperators[index - kFirstOperator], state));
  }
  const KeypadKey& key = kKeypadKeys[index - kFirstKeypad];
  if (state.alt) {
    return std::nullopt;
  }
  if (state.ctrl) {
    return keyOf(key.ctrl);
  }
  if (state.num_lock != state.shift) {
    return PcKey{static_cast<std::uint8_t>(key.character), key.scan};
  }
  return keyOf(key.editing);
}

std::optional<PcKey> pcKeyOfCharacter(char c, ShiftState state) {
  if (c == ' ') {
    return pcKeyOf(PcKeyName::Space, state);
  }
  const auto key = typingKeyOf(c);
  if (!key) {
    return std::nullopt;
  }
  if (state.alt) {
    return altCode(*key);
  }
  if (state.ctrl) {
    return ctrlCode(*key);
  }
  const char typed = state.shift ? key->shifted : c;
  return PcKey{static_cast<std::uint8_t>(typed), key->scan};
}

std::uint8_t scanCodeOfCharacter(char c) {
  if (c == ' ') {
    return 0x39;
  }
  const auto key = typingKeyOf(c);
  return key ? key->scan : 0;
}

std::optional<PcKey> pcKeyFromName(std::string_view name) {
  if (name.size() == 1) {
    return pcKeyOfCharacter(name[0]);
  }
  const std::string lower = lowerCase(name);
  for (const auto& named : kScriptNames) {
    if (named.name == lower) {
      return pcKeyOf(named.key, {});
    }
  }
  const auto modified = [&](std::string_view prefix) -> std::optional<char> {
    if (lower.size() == prefix.size() + 1 && lower.starts_with(prefix) && lower.back() >= 'a' &&
        lower.back() <= 'z') {
      return lower.back();
    }
    return std::nullopt;
  };
  if (const auto letter = modified("alt+")) {
    return pcKeyOfCharacter(*letter, ShiftState{false, false, true, false});
  }
  if (const auto letter = modified("ctrl+")) {
    return pcKeyOfCharacter(*letter, ShiftState{false, true, false, false});
  }
  return std::nullopt;
}

}  // namespace zanfly
