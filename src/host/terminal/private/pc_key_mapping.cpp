// Terminal keys onto PC key names, US-layout characters and shift states.
#include "host/terminal/private/pc_key_mapping.hpp"

#include <array>
#include <string_view>

#include "encoding/cp437_unicode.hpp"

namespace zanfly {
namespace {

// Kitty reports keypad keys in the private-use area from 57399 (KP_0) to 57427 (KP_BEGIN).
constexpr char32_t kKittyKeypadFirst = 57399;
constexpr char32_t kKittyKeypadLast = 57427;

// The keypad keys in kitty's order: KP_0 to KP_9 and KP_DECIMAL type (Num Lock on); KP_DIVIDE,
// KP_MULTIPLY, KP_SUBTRACT, KP_ADD, KP_ENTER; KP_EQUAL and KP_SEPARATOR, which the PC keypad
// lacks (typed as = and ,); then KP_LEFT to KP_BEGIN, the digit keys as cursor keys (Num Lock
// off).
struct KittyKeypadKey {
  PcKeyName name;
  bool num_lock;
  char character;  // for the two keys the PC keypad lacks
};

constexpr std::array<KittyKeypadKey, 29> kKittyKeypad{{
    {PcKeyName::Keypad0, true, 0},      {PcKeyName::Keypad1, true, 0},
    {PcKeyName::Keypad2, true, 0},      {PcKeyName::Keypad3, true, 0},
    {PcKeyName::Keypad4, true, 0},      {PcKeyName::Keypad5, true, 0},
    {PcKeyName::Keypad6, true, 0},      {PcKeyName::Keypad7, true, 0},
    {PcKeyName::Keypad8, true, 0},      {PcKeyName::Keypad9, true, 0},
    {PcKeyName::KeypadPeriod, true, 0}, {PcKeyName::KeypadSlash, false, 0},
    {PcKeyName::KeypadStar, false, 0},  {PcKeyName::KeypadMinus, false, 0},
    {PcKeyName::KeypadPlus, false, 0},  {PcKeyName::KeypadEnter, false, 0},
    {PcKeyName::Space, false, '='},     {PcKeyName::Space, false, ','},
    {PcKeyName::Keypad4, false, 0},     {PcKeyName::Keypad6, false, 0},
    {PcKeyName::Keypad8, false, 0},     {PcKeyName::Keypad2, false, 0},
    {PcKeyName::Keypad9, false, 0},     {PcKeyName::Keypad3, false, 0},
    {PcKeyName::Keypad7, false, 0},     {PcKeyName::Keypad1, false, 0},
    {PcKeyName::Keypad0, false, 0},     {PcKeyName::KeypadPeriod, false, 0},
    {PcKeyName::Keypad5, false, 0},
}};

std::optional<PcKey> kittyKeypadKey(char32_t code_point, ShiftState state) {
  const KittyKeypadKey& key = kKittyKeypad[code_point - kKittyKeypadFirst];
  if (key.character != 0) {
    return pcKeyOfCharacter(key.character, state);
  }
  // The code says whether the key typed or moved: Shift, which would swap the two, is already
  // in it.
  ShiftState on_keypad = state;
  on_keypad.num_lock = key.num_lock;
  if (key.name >= PcKeyName::Keypad0 && key.name <= PcKeyName::KeypadPeriod) {
    on_keypad.shift = false;
  }
  return pcKeyOf(key.name, on_keypad);
}

// Keys that do the same in every terminal encoding: Escape, Enter, Tab, Backspace, Space.
std::optional<PcKeyName> editingKeyName(char32_t code_point) {
  switch (code_point) {
    case 27: return PcKeyName::Escape;
    case 13: return PcKeyName::Enter;
    case 9: return PcKeyName::Tab;
    case 8:
    case 127: return PcKeyName::Backspace;
    case ' ': return PcKeyName::Space;
    default: return std::nullopt;
  }
}

}  // namespace

ShiftState shiftStateOfParameter(int parameter) {
  if (parameter < 1) {
    return {};
  }
  const int bits = parameter - 1;
  return ShiftState{(bits & 1) != 0, (bits & 4) != 0, (bits & (2 | 32)) != 0, false};
}

std::optional<PcKey> pcKeyOfCodePoint(char32_t code_point, ShiftState state) {
  if (const auto name = editingKeyName(code_point)) {
    return pcKeyOf(*name, state);
  }
  if (code_point >= kKittyKeypadFirst && code_point <= kKittyKeypadLast) {
    return kittyKeypadKey(code_point, state);
  }
  if (code_point < 0x20 || code_point == 0x7F) {
    return pcKeyOfControlByte(static_cast<std::uint8_t>(code_point), state.alt);
  }
  if (code_point < 0x7F) {
    return pcKeyOfCharacter(static_cast<char>(code_point), state);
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
  ShiftState state;
  state.alt = alt;
  if (const auto name = editingKeyName(byte)) {
    return pcKeyOf(*name, state);
  }
  // The others are Ctrl with a key: 0 is Ctrl+@, 1 to 26 Ctrl with a letter (Enter arrives as
  // 13 and line feed 10 is Ctrl+J), 28 to 31 Ctrl with \ ] ^ _.
  state.ctrl = true;
  if (byte == 0) {
    return pcKeyOfCharacter('@', state);
  }
  if (byte <= 26) {
    return pcKeyOfCharacter(static_cast<char>('a' + byte - 1), state);
  }
  if (byte >= 28 && byte <= 31) {
    static constexpr std::string_view kPunctuation = "\\]^_";
    return pcKeyOfCharacter(kPunctuation[byte - 28], state);
  }
  return std::nullopt;
}

}  // namespace zanfly
