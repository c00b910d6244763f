// SDL's physical keys by PC key name and by the US layout's characters.
#include "host/window/private/pc_key_tables.hpp"

#include <array>

namespace zanfly {
namespace {

struct NamedScancode {
  SDL_Scancode scancode;
  PcKeyName name;
};

constexpr std::array<NamedScancode, 45> kNamedKeys{{
    {SDL_SCANCODE_F1, PcKeyName::F1},
    {SDL_SCANCODE_F2, PcKeyName::F2},
    {SDL_SCANCODE_F3, PcKeyName::F3},
    {SDL_SCANCODE_F4, PcKeyName::F4},
    {SDL_SCANCODE_F5, PcKeyName::F5},
    {SDL_SCANCODE_F6, PcKeyName::F6},
    {SDL_SCANCODE_F7, PcKeyName::F7},
    {SDL_SCANCODE_F8, PcKeyName::F8},
    {SDL_SCANCODE_F9, PcKeyName::F9},
    {SDL_SCANCODE_F10, PcKeyName::F10},
    {SDL_SCANCODE_F11, PcKeyName::F11},
    {SDL_SCANCODE_F12, PcKeyName::F12},
    {SDL_SCANCODE_UP, PcKeyName::Up},
    {SDL_SCANCODE_DOWN, PcKeyName::Down},
    {SDL_SCANCODE_LEFT, PcKeyName::Left},
    {SDL_SCANCODE_RIGHT, PcKeyName::Right},
    {SDL_SCANCODE_HOME, PcKeyName::Home},
    {SDL_SCANCODE_END, PcKeyName::End},
    {SDL_SCANCODE_PAGEUP, PcKeyName::PageUp},
    {SDL_SCANCODE_PAGEDOWN, PcKeyName::PageDown},
    {SDL_SCANCODE_INSERT, PcKeyName::Insert},
    {SDL_SCANCODE_DELETE, PcKeyName::Delete},
    {SDL_SCANCODE_RETURN, PcKeyName::Enter},
    {SDL_SCANCODE_ESCAPE, PcKeyName::Escape},
    {SDL_SCANCODE_TAB, PcKeyName::Tab},
    {SDL_SCANCODE_BACKSPACE, PcKeyName::Backspace},
    {SDL_SCANCODE_SPACE, PcKeyName::Space},
    {SDL_SCANCODE_KP_0, PcKeyName::Keypad0},
    {SDL_SCANCODE_KP_1, PcKeyName::Keypad1},
    {SDL_SCANCODE_KP_2, PcKeyName::Keypad2},
    {SDL_SCANCODE_KP_3, PcKeyName::Keypad3},
    {SDL_SCANCODE_KP_4, PcKeyName::Keypad4},
    {SDL_SCANCODE_KP_5, PcKeyName::Keypad5},
    {SDL_SCANCODE_KP_6, PcKeyName::Keypad6},
    {SDL_SCANCODE_KP_7, PcKeyName::Keypad7},
    {SDL_SCANCODE_KP_8, PcKeyName::Keypad8},
    {SDL_SCANCODE_KP_9, PcKeyName::Keypad9},
    {SDL_SCANCODE_KP_PERIOD, PcKeyName::KeypadPeriod},
    {SDL_SCANCODE_KP_DIVIDE, PcKeyName::KeypadSlash},
    {SDL_SCANCODE_KP_MULTIPLY, PcKeyName::KeypadStar},
    {SDL_SCANCODE_KP_MINUS, PcKeyName::KeypadMinus},
    {SDL_SCANCODE_KP_PLUS, PcKeyName::KeypadPlus},
    {SDL_SCANCODE_KP_ENTER, PcKeyName::KeypadEnter},
    {SDL_SCANCODE_PRINTSCREEN, PcKeyName::PrintScreen},
    {SDL_SCANCODE_PAUSE, PcKeyName::Pause},
}};

// The set-1 make code of the key left of Z on non-US keyboards, which a US keyboard lacks.
constexpr std::uint8_t kNonUsBackslashScan = 0x56;

}  // namespace

std::optional<PcKeyName> pcKeyNameOf(SDL_Scancode scancode) {
  for (const auto& key : kNamedKeys) {
    if (key.scancode == scancode) {
      return key.name;
    }
  }
  return std::nullopt;
}

char usCharacterOf(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return static_cast<char>('a' + (scancode - SDL_SCANCODE_A));
  }
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return static_cast<char>('1' + (scancode - SDL_SCANCODE_1));
  }
  switch (scancode) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_MINUS: return '-';
    case SDL_SCANCODE_EQUALS: return '=';
    case SDL_SCANCODE_LEFTBRACKET: return '[';
    case SDL_SCANCODE_RIGHTBRACKET: return ']';
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return '\\';
    case SDL_SCANCODE_SEMICOLON: return ';';
    case SDL_SCANCODE_APOSTROPHE: return '\'';
    case SDL_SCANCODE_GRAVE: return '`';
    case SDL_SCANCODE_COMMA: return ',';
    case SDL_SCANCODE_PERIOD: return '.';
    case SDL_SCANCODE_SLASH: return '/';
    default: return 0;
  }
}

std::uint8_t typingKeyScanCode(SDL_Scancode scancode) {
  if (scancode == SDL_SCANCODE_NONUSBACKSLASH) {
    return kNonUsBackslashScan;
  }
  const char c = usCharacterOf(scancode);
  return c != 0 ? scanCodeOfCharacter(c) : 0;
}

std::optional<int> keypadDigit(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
    return 1 + (scancode - SDL_SCANCODE_KP_1);
  }
  if (scancode == SDL_SCANCODE_KP_0) {
    return 0;
  }
  return std::nullopt;
}

}  // namespace zanfly
