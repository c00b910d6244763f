// The PC's extended key codes for named keys and modified characters.
#include "host/terminal/private/pc_key_mapping.hpp"

#include <array>

#include "host/cp437_unicode.hpp"

namespace zanfly {
namespace {

struct ExtendedCodes {
  std::uint8_t plain = 0;
  std::uint8_t shift = 0;
  std::uint8_t ctrl = 0;
  std::uint8_t alt = 0;
};

// Indexed by NamedKey. The grey cursor keys report the same code with or without Shift.
constexpr std::array<ExtendedCodes, 24> kNamedKeyCodes{{
    {72, 72, 141, 152},    // Up
    {80, 80, 145, 160},    // Down
    {77, 77, 116, 157},    // Right
    {75, 75, 115, 155},    // Left
    {71, 71, 119, 151},    // Home
    {79, 79, 117, 159},    // End
    {82, 82, 146, 162},    // Insert
    {83, 83, 147, 163},    // Delete
    {73, 73, 132, 153},    // Page Up
    {81, 81, 118, 161},    // Page Down
    {76, 76, 143, 76},     // keypad 5 without Num Lock
    {15, 15, 15, 15},      // Shift+Tab
    {59, 84, 94, 104},     // F1
    {60, 85, 95, 105},     // F2
    {61, 86, 96, 106},     // F3
    {62, 87, 97, 107},     // F4
    {63, 88, 98, 108},     // F5
    {64, 89, 99, 109},     // F6
    {65, 90, 100, 110},    // F7
    {66, 91, 101, 111},    // F8
    {67, 92, 102, 112},    // F9
    {68, 93, 103, 113},    // F10
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
}};

// Kitty reports keypad keys in the private-use area from 57399 (KP_0) to 57427 (KP_BEGIN).
constexpr char32_t kKittyKeypadFirst = 57399;
constexpr char32_t kKittyKeypadLast = 57427;

// Keypad digits' scan codes, 0 to 9.
constexpr std::array<std::uint8_t, 10> kKeypadDigitScan{0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                        0x4C, 0x4D, 0x47, 0x48, 0x49};

std::optional<PcKey> kittyKeypadKey(char32_t code_point, KeyModifiers modifiers) {
  const auto index = code_point - kKittyKeypadFirst;
  if (index < 10) {
    return PcKey{static_cast<std::uint8_t>('0' + index), kKeypadDigitScan[index]};
  }
  switch (code_point - kKittyKeypadFirst) {
    case 10: return PcKey{'.', 0x53};
    case 11: return PcKey{'/', 0x35};
    case 12: return PcKey{'*', 0x37};
    case 13: return PcKey{'-', 0x4A};
    case 14: return PcKey{'+', 0x4E};
    case 15: return PcKey{13, 0x1C};
    case 16: return PcKey{'=', 0x0D};
    case 17: return PcKey{',', 0x33};
    default: break;
  }
  // KP_LEFT .. KP_BEGIN, in kitty's order.
  static constexpr std::array<NamedKey, 11> kKeypadNamed{
      NamedKey::kLeft,   NamedKey::kRight,    NamedKey::kUp,   NamedKey::kDown,
      NamedKey::kPageUp, NamedKey::kPageDown, NamedKey::kHome, NamedKey::kEnd,
      NamedKey::kInsert, NamedKey::kDelete,   NamedKey::kBegin};
  return pcKeyOfNamedKey(kKeypadNamed[code_point - kKittyKeypadFirst - 18], modifiers);
}

// Keys that do the same in every terminal encoding: Escape, Enter, Tab, Backspace, Space.
std::optional<PcKey> editingKey(char32_t code_point, KeyModifiers modifiers) {
  switch (code_point) {
    case 27: return modifiers.alt ? PcKey{0, 0x01} : PcKey{27, 0x01};
    case 13:
      return modifiers.alt ? PcKey{0, 0x1C} : modifiers.ctrl ? PcKey{10, 0x1C} : PcKey{13, 0x1C};
    case 9:
      return modifiers.alt     ? PcKey{0, 0xA5}
             : modifiers.ctrl  ? PcKey{0, 0x94}
             : modifiers.shift ? PcKey{0, 0x0F}
                               : PcKey{9, 0x0F};
    case 8:
    case 127:
      return modifiers.alt ? PcKey{0, 0x0E} : modifiers.ctrl ? PcKey{127, 0x0E} : PcKey{8, 0x0E};
    case ' ': return PcKey{' ', 0x39};
    default: return std::nullopt;
  }
}

std::optional<PcKey> altCharacter(char c) {
  // Alt with the top row's digits, minus and equals has codes of its own.
  static constexpr std::string_view kTopRow = "1234567890-=";
  const auto at = kTopRow.find(c);
  if (at != std::string_view::npos) {
    return PcKey{0, static_cast<std::uint8_t>(120 + at)};
  }
  const auto scan = scanCodeOfCharacter(c);
  if (scan == 0) {
    return std::nullopt;
  }
  return PcKey{0, scan};
}

std::optional<PcKey> ctrlCharacter(char c) {
  if (c >= 'a' && c <= 'z') {
    return PcKey{static_cast<std::uint8_t>(c - 'a' + 1), scanCodeOfCharacter(c)};
  }
  switch (c) {
    case '@':
    case '2': return PcKey{0, 0x03};
    case '[': return PcKey{27, 0x1A};
    case '\\': return PcKey{28, 0x2B};
    case ']': return PcKey{29, 0x1B};
    case '^':
    case '6': return PcKey{30, 0x07};
    case '_':
    case '-': return PcKey{31, 0x0C};
    default: return std::nullopt;
  }
}

}  // namespace

KeyModifiers KeyModifiers::fromParameter(int parameter) {
  if (parameter < 1) {
    return {};
  }
  const int bits = parameter - 1;
  return KeyModifiers{(bits & 1) != 0, (bits & (2 | 32)) != 0, (bits & 4) != 0};
}

PcKey pcKeyOfNamedKey(NamedKey key, KeyModifiers modifiers) {
  const auto& codes = kNamedKeyCodes[static_cast<std::size_t>(key)];
  const std::uint8_t code = modifiers.alt     ? codes.alt
                            : modifiers.ctrl  ? codes.ctrl
                            : modifiers.shift ? codes.shift
                                              : codes.plain;
  return PcKey{0, code};
}

std::optional<PcKey> pcKeyOfCodePoint(char32_t code_point, KeyModifiers modifiers) {
  if (const auto key = editingKey(code_point, modifiers)) {
    return key;
  }
  if (code_point >= kKittyKeypadFirst && code_point <= kKittyKeypadLast) {
    return kittyKeypadKey(code_point, modifiers);
  }
  if (code_point < 0x20 || code_point == 0x7F) {
    return pcKeyOfControlByte(static_cast<std::uint8_t>(code_point), modifiers.alt);
  }
  if (code_point < 0x7F) {
    char c = static_cast<char>(code_point);
    if (modifiers.alt || modifiers.ctrl) {
      if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
      }
      return modifiers.alt ? altCharacter(c) : ctrlCharacter(c);
    }
    if (modifiers.shift && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
    return PcKey{static_cast<std::uint8_t>(c), scanCodeOfCharacter(c)};
  }
  // Beyond ASCII: the character itself when code page 437 has it; there is no key for it on a
  // US keyboard, so no scan code. Kitty's other private-use keys (locks, lone modifiers, media
  // keys, F13 and up) are not keys the PC reports.
  const auto code = cp437OfUnicode(code_point);
  if (!code || *code < 0x80) {
    return std::nullopt;
  }
  return PcKey{*code, 0};
}

std::optional<PcKey> pcKeyOfControlByte(std::uint8_t byte, bool alt) {
  const KeyModifiers with_alt{false, alt, false};
  switch (byte) {
    case 27:
    case 13:
    case 9:
    case 8:
    case 127: return editingKey(byte, with_alt);
    case 0: return alt ? std::nullopt : ctrlCharacter('@');
    case 10:
      // Ctrl+J; Enter arrives as 13 because the terminal does not translate it.
      return alt ? altCharacter('j') : PcKey{10, 0x24};
    default: break;
  }
  if (byte >= 1 && byte <= 26) {
    const char letter = static_cast<char>('a' + byte - 1);
    return alt ? altCharacter(letter) : ctrlCharacter(letter);
  }
  if (byte >= 28 && byte <= 31) {
    static constexpr std::string_view kPunctuation = "\\]^_";
    const char c = kPunctuation[byte - 28];
    return alt ? altCharacter(c) : ctrlCharacter(c);
  }
  return std::nullopt;
}

}  // namespace zanfly
