// The set-1 make codes of the physical keys and the keyboard services' codes for the table keys
// and the Ctrl and Alt combinations of the typing keys.
#include "host/window/private/pc_key_tables.hpp"

#include <array>

namespace zanfly {
namespace {

// A code in a table: character code in the high byte, scan code in the low one; kNone for a
// combination that puts nothing in the buffer.
constexpr std::uint16_t kNone = 0xFFFF;
constexpr std::uint16_t ext(std::uint8_t code) {
  return code;
}
constexpr std::uint16_t chr(std::uint8_t character, std::uint8_t scan) {
  return static_cast<std::uint16_t>(character << 8 | scan);
}

std::optional<PcKey> fromCode(std::uint16_t code) {
  if (code == kNone) {
    return std::nullopt;
  }
  return PcKey{static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code & 0xFF)};
}

// One table key: its codes plain, with Shift, with Ctrl and with Alt.
struct TableKey {
  SDL_Scancode scancode;
  std::array<std::uint16_t, 4> codes;
};

// Function, cursor, editing and control keys. Alt+Enter never gets here: it switches the
// window between full screen and a window.
constexpr std::array<TableKey, 34> kTableKeys{{
    {SDL_SCANCODE_F1, {ext(59), ext(84), ext(94), ext(104)}},
    {SDL_SCANCODE_F2, {ext(60), ext(85), ext(95), ext(105)}},
    {SDL_SCANCODE_F3, {ext(61), ext(86), ext(96), ext(106)}},
    {SDL_SCANCODE_F4, {ext(62), ext(87), ext(97), ext(107)}},
    {SDL_SCANCODE_F5, {ext(63), ext(88), ext(98), ext(108)}},
    {SDL_SCANCODE_F6, {ext(64), ext(89), ext(99), ext(109)}},
    {SDL_SCANCODE_F7, {ext(65), ext(90), ext(100), ext(110)}},
    {SDL_SCANCODE_F8, {ext(66), ext(91), ext(101), ext(111)}},
    {SDL_SCANCODE_F9, {ext(67), ext(92), ext(102), ext(112)}},
    {SDL_SCANCODE_F10, {ext(68), ext(93), ext(103), ext(113)}},
    {SDL_SCANCODE_F11, {ext(133), ext(135), ext(137), ext(139)}},
    {SDL_SCANCODE_F12, {ext(134), ext(136), ext(138), ext(140)}},
    {SDL_SCANCODE_RETURN, {chr(13, 28), chr(13, 28), chr(10, 28), ext(28)}},
    {SDL_SCANCODE_KP_ENTER, {chr(13, 28), chr(13, 28), chr(10, 28), ext(166)}},
    {SDL_SCANCODE_ESCAPE, {chr(27, 1), chr(27, 1), chr(27, 1), ext(1)}},
    {SDL_SCANCODE_BACKSPACE, {chr(8, 14), chr(8, 14), chr(127, 14), ext(14)}},
    {SDL_SCANCODE_TAB, {chr(9, 15), ext(15), ext(148), ext(165)}},
    {SDL_SCANCODE_SPACE, {chr(32, 57), chr(32, 57), chr(32, 57), chr(32, 57)}},
    {SDL_SCANCODE_INSERT, {ext(82), ext(82), ext(146), ext(162)}},
    {SDL_SCANCODE_DELETE, {ext(83), ext(83), ext(147), ext(163)}},
    {SDL_SCANCODE_HOME, {ext(71), ext(71), ext(119), ext(151)}},
    {SDL_SCANCODE_END, {ext(79), ext(79), ext(117), ext(159)}},
    {SDL_SCANCODE_PAGEUP, {ext(73), ext(73), ext(132), ext(153)}},
    {SDL_SCANCODE_PAGEDOWN, {ext(81), ext(81), ext(118), ext(161)}},
    {SDL_SCANCODE_UP, {ext(72), ext(72), ext(141), ext(152)}},
    {SDL_SCANCODE_DOWN, {ext(80), ext(80), ext(145), ext(160)}},
    {SDL_SCANCODE_LEFT, {ext(75), ext(75), ext(115), ext(155)}},
    {SDL_SCANCODE_RIGHT, {ext(77), ext(77), ext(116), ext(157)}},
    {SDL_SCANCODE_KP_DIVIDE, {chr('/', 53), chr('/', 53), ext(149), ext(164)}},
    {SDL_SCANCODE_KP_MULTIPLY, {chr('*', 55), chr('*', 55), ext(150), ext(55)}},
    {SDL_SCANCODE_KP_MINUS, {chr('-', 74), chr('-', 74), ext(142), ext(74)}},
    {SDL_SCANCODE_KP_PLUS, {chr('+', 78), chr('+', 78), ext(144), ext(78)}},
    // Ctrl+Break leaves 0 and 0 in the buffer; Pause alone and Print Screen alone are handled
    // by the firmware and buffer nothing.
    {SDL_SCANCODE_PAUSE, {kNone, kNone, chr(0, 0), kNone}},
    {SDL_SCANCODE_PRINTSCREEN, {kNone, kNone, ext(114), kNone}},
}};

// The keypad's digit keys: the digit they type, and the cursor or editing key they are when
// Num Lock is off (Shift turns either state into the other).
struct KeypadKey {
  SDL_Scancode scancode;
  char digit;
  std::uint8_t scan;
  std::uint16_t editing;
  std::uint16_t ctrl;
};

constexpr std::array<KeypadKey, 11> kKeypadKeys{{
    {SDL_SCANCODE_KP_7, '7', 71, ext(71), ext(119)},
    {SDL_SCANCODE_KP_8, '8', 72, ext(72), ext(141)},
    {SDL_SCANCODE_KP_9, '9', 73, ext(73), ext(132)},
    {SDL_SCANCODE_KP_4, '4', 75, ext(75), ext(115)},
    {SDL_SCANCODE_KP_5, '5', 76, kNone, ext(143)},
    {SDL_SCANCODE_KP_6, '6', 77, ext(77), ext(116)},
    {SDL_SCANCODE_KP_1, '1', 79, ext(79), ext(117)},
    {SDL_SCANCODE_KP_2, '2', 80, ext(80), ext(145)},
    {SDL_SCANCODE_KP_3, '3', 81, ext(81), ext(118)},
    {SDL_SCANCODE_KP_0, '0', 82, ext(82), ext(146)},
    {SDL_SCANCODE_KP_PERIOD, '.', 83, ext(83), ext(147)},
}};

const TableKey* findTableKey(SDL_Scancode scancode) {
  for (const auto& key : kTableKeys) {
    if (key.scancode == scancode) {
      return &key;
    }
  }
  return nullptr;
}

const KeypadKey* findKeypadKey(SDL_Scancode scancode) {
  for (const auto& key : kKeypadKeys) {
    if (key.scancode == scancode) {
      return &key;
    }
  }
  return nullptr;
}

bool isLetter(SDL_Scancode scancode) {
  return scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z;
}

bool isDigitRow(SDL_Scancode scancode) {
  return scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0;
}

}  // namespace

std::uint8_t setOneScanCode(SDL_Scancode scancode) {
  // The letters in SDL's (alphabetical) order.
  static constexpr std::array<std::uint8_t, 26> kLetters{
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (isLetter(scancode)) {
    return kLetters[scancode - SDL_SCANCODE_A];
  }
  if (isDigitRow(scancode)) {
    return static_cast<std::uint8_t>(0x02 + (scancode - SDL_SCANCODE_1));
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
    return static_cast<std::uint8_t>(0x3B + (scancode - SDL_SCANCODE_F1));
  }
  if (const KeypadKey* keypad = findKeypadKey(scancode)) {
    return keypad->scan;
  }
  switch (scancode) {
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_NONUSHASH: return 0x2B;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    case SDL_SCANCODE_PRINTSCREEN: return 0x37;
    case SDL_SCANCODE_SCROLLLOCK: return 0x46;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x45;
    case SDL_SCANCODE_PAUSE: return 0x45;
    case SDL_SCANCODE_INSERT: return 0x52;
    case SDL_SCANCODE_DELETE: return 0x53;
    case SDL_SCANCODE_HOME: return 0x47;
    case SDL_SCANCODE_END: return 0x4F;
    case SDL_SCANCODE_PAGEUP: return 0x49;
    case SDL_SCANCODE_PAGEDOWN: return 0x51;
    case SDL_SCANCODE_UP: return 0x48;
    case SDL_SCANCODE_DOWN: return 0x50;
    case SDL_SCANCODE_LEFT: return 0x4B;
    case SDL_SCANCODE_RIGHT: return 0x4D;
    case SDL_SCANCODE_KP_DIVIDE: return 0x35;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_ENTER: return 0x1C;
    case SDL_SCANCODE_LCTRL: return 0x1D;
    case SDL_SCANCODE_RCTRL: return 0x1D;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_LALT: return 0x38;
    case SDL_SCANCODE_RALT: return 0x38;
    default: return 0;
  }
}

bool isTableKey(SDL_Scancode scancode) {
  return findTableKey(scancode) != nullptr || findKeypadKey(scancode) != nullptr;
}

std::optional<PcKey> tableKeyCode(SDL_Scancode scancode, bool num_lock, ShiftLevel level) {
  if (const TableKey* key = findTableKey(scancode)) {
    return fromCode(key->codes[static_cast<std::size_t>(level)]);
  }
  const KeypadKey* keypad = findKeypadKey(scancode);
  if (keypad == nullptr) {
    return std::nullopt;
  }
  switch (level) {
    case ShiftLevel::kCtrl: return fromCode(keypad->ctrl);
    case ShiftLevel::kAlt: return std::nullopt;  // Alt with keypad digits types a code
    case ShiftLevel::kPlain:
    case ShiftLevel::kShift: {
      const bool digits = num_lock != (level == ShiftLevel::kShift);
      if (digits) {
        return PcKey{static_cast<std::uint8_t>(keypad->digit), keypad->scan};
      }
      return fromCode(keypad->editing);
    }
  }
  return std::nullopt;
}

std::optional<PcKey> ctrlKeyCode(SDL_Scancode scancode, char letter) {
  const std::uint8_t scan = setOneScanCode(scancode);
  if (letter >= 'a' && letter <= 'z') {
    return PcKey{static_cast<std::uint8_t>(letter - 'a' + 1), scan};
  }
  switch (scancode) {
    case SDL_SCANCODE_2: return PcKey{0, 3};
    case SDL_SCANCODE_6: return PcKey{30, scan};
    case SDL_SCANCODE_MINUS: return PcKey{31, scan};
    case SDL_SCANCODE_LEFTBRACKET: return PcKey{27, scan};
    case SDL_SCANCODE_RIGHTBRACKET: return PcKey{29, scan};
    case SDL_SCANCODE_BACKSLASH: return PcKey{28, scan};
    case SDL_SCANCODE_NONUSHASH: return PcKey{28, scan};
    default: return std::nullopt;
  }
}

std::optional<PcKey> altKeyCode(SDL_Scancode scancode) {
  if (isDigitRow(scancode)) {
    return PcKey{0, static_cast<std::uint8_t>(120 + (scancode - SDL_SCANCODE_1))};
  }
  switch (scancode) {
    case SDL_SCANCODE_MINUS: return PcKey{0, 130};
    case SDL_SCANCODE_EQUALS: return PcKey{0, 131};
    case SDL_SCANCODE_LEFTBRACKET:
    case SDL_SCANCODE_RIGHTBRACKET:
    case SDL_SCANCODE_SEMICOLON:
    case SDL_SCANCODE_APOSTROPHE:
    case SDL_SCANCODE_GRAVE:
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
    case SDL_SCANCODE_COMMA:
    case SDL_SCANCODE_PERIOD:
    case SDL_SCANCODE_SLASH: return PcKey{0, setOneScanCode(scancode)};
    default: break;
  }
  if (isLetter(scancode)) {
    return PcKey{0, setOneScanCode(scancode)};
  }
  return std::nullopt;
}

std::optional<int> keypadDigit(SDL_Scancode scancode) {
  const KeypadKey* keypad = findKeypadKey(scancode);
  if (keypad == nullptr || keypad->digit == '.') {
    return std::nullopt;
  }
  return keypad->digit - '0';
}

}  // namespace zanfly
