// Virtual keys to PC key names, and typed characters to the PC's character keys.
#include "host/windows/private/windows_keys.hpp"

#include <array>

#include "encoding/cp437_unicode.hpp"

namespace zanfly {
namespace {

// Windows' virtual-key codes used here (winuser.h's values).
constexpr std::uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkPause = 0x13,
                        kVkCancel = 0x03, kVkEscape = 0x1B, kVkSpace = 0x20, kVkPrior = 0x21,
                        kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26,
                        kVkRight = 0x27, kVkDown = 0x28, kVkSnapshot = 0x2C, kVkInsert = 0x2D,
                        kVkDelete = 0x2E, kVkClear = 0x0C, kVkNumpad0 = 0x60, kVkMultiply = 0x6A,
                        kVkAdd = 0x6B, kVkSubtract = 0x6D, kVkDecimal = 0x6E, kVkDivide = 0x6F,
                        kVkF1 = 0x70;

struct NamedKey {
  std::uint16_t virtual_key;
  PcKeyName grey;    // with the extended flag (or for keys that have no keypad twin)
  PcKeyName keypad;  // without it: the keypad's key of the same meaning
};

constexpr std::array<NamedKey, 16> kNamedKeys{{
    {kVkUp, PcKeyName::Up, PcKeyName::Keypad8},
    {kVkDown, PcKeyName::Down, PcKeyName::Keypad2},
    {kVkLeft, PcKeyName::Left, PcKeyName::Keypad4},
    {kVkRight, PcKeyName::Right, PcKeyName::Keypad6},
    {kVkHome, PcKeyName::Home, PcKeyName::Keypad7},
    {kVkEnd, PcKeyName::End, PcKeyName::Keypad1},
    {kVkPrior, PcKeyName::PageUp, PcKeyName::Keypad9},
    {kVkNext, PcKeyName::PageDown, PcKeyName::Keypad3},
    {kVkInsert, PcKeyName::Insert, PcKeyName::Keypad0},
    {kVkDelete, PcKeyName::Delete, PcKeyName::KeypadPeriod},
    {kVkClear, PcKeyName::Keypad5, PcKeyName::Keypad5},
    {kVkReturn, PcKeyName::KeypadEnter, PcKeyName::Enter},
    {kVkEscape, PcKeyName::Escape, PcKeyName::Escape},
    {kVkTab, PcKeyName::Tab, PcKeyName::Tab},
    {kVkBack, PcKeyName::Backspace, PcKeyName::Backspace},
    {kVkSnapshot, PcKeyName::PrintScreen, PcKeyName::PrintScreen},
}};

std::optional<PcKeyName> nameOf(const WindowsKey& key) {
  const std::uint16_t vk = key.virtual_key;
  if (vk >= kVkF1 && vk < kVkF1 + 12) {
    return static_cast<PcKeyName>(static_cast<int>(PcKeyName::F1) + (vk - kVkF1));
  }
  if (vk >= kVkNumpad0 && vk <= kVkNumpad0 + 9) {
    return static_cast<PcKeyName>(static_cast<int>(PcKeyName::Keypad0) + (vk - kVkNumpad0));
  }
  switch (vk) {
    case kVkDecimal: return PcKeyName::KeypadPeriod;
    case kVkDivide: return PcKeyName::KeypadSlash;
    case kVkMultiply: return PcKeyName::KeypadStar;
    case kVkSubtract: return PcKeyName::KeypadMinus;
    case kVkAdd: return PcKeyName::KeypadPlus;
    case kVkPause:
    case kVkCancel: return PcKeyName::Pause;  // Ctrl+Pause is Break, VK_CANCEL
    default: break;
  }
  for (const NamedKey& named : kNamedKeys) {
    if (named.virtual_key == vk) {
      return key.extended ? named.grey : named.keypad;
    }
  }
  return std::nullopt;
}

// The US key's character for a letter, digit or punctuation key pressed with Ctrl or Alt,
// whose typed character Windows gives as a control code or not at all.
char asciiOfKey(const WindowsKey& key) {
  const std::uint16_t vk = key.virtual_key;
  if (vk >= 'A' && vk <= 'Z') {
    return static_cast<char>(vk - 'A' + 'a');
  }
  if (vk >= '0' && vk <= '9') {
    return static_cast<char>(vk);
  }
  if (key.character >= 0x20 && key.character < 0x7F) {
    return static_cast<char>(key.character);
  }
  switch (vk) {
    case 0xBA: return ';';
    case 0xBB: return '=';
    case 0xBC: return ',';
    case 0xBD: return '-';
    case 0xBE: return '.';
    case 0xBF: return '/';
    case 0xC0: return '`';
    case 0xDB: return '[';
    case 0xDC: return '\\';
    case 0xDD: return ']';
    case 0xDE: return '\'';
    default: return 0;
  }
}

}  // namespace

std::optional<PcKey> pcKeyOfWindowsKey(const WindowsKey& key) {
  if (key.virtual_key == kVkSpace) {
    return pcKeyOf(PcKeyName::Space, key.state);
  }
  if (const auto name = nameOf(key)) {
    // The keypad's digits with Num Lock come as their characters' virtual keys.
    return pcKeyOf(*name, key.state);
  }
  if (key.state.ctrl || key.state.alt) {
    const char c = asciiOfKey(key);
    return c == 0 ? std::nullopt : pcKeyOfCharacter(c, key.state);
  }
  if (key.character >= 0x20 && key.character < 0x7F) {
    return pcKeyOfCharacter(static_cast<char>(key.character), key.state);
  }
  if (key.character >= 0x80) {
    // A character of code page 437 beyond ASCII (an accented letter), with the key's scan code.
    if (const auto code = cp437OfUnicode(key.character)) {
      return PcKey{*code, static_cast<std::uint8_t>(key.scan_code)};
    }
  }
  return std::nullopt;
}

}  // namespace zanfly
