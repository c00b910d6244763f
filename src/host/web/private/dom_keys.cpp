// The DOM's key codes beside the PC keyboard model's names and characters.
#include "host/web/private/dom_keys.hpp"

#include <array>
#include <utility>

namespace zanfly {
namespace {

struct NamedDomKey {
  std::string_view code;
  PcKeyName name;
};

constexpr std::array<NamedDomKey, 45> kNamedKeys{{
    {"F1", PcKeyName::F1},
    {"F2", PcKeyName::F2},
    {"F3", PcKeyName::F3},
    {"F4", PcKeyName::F4},
    {"F5", PcKeyName::F5},
    {"F6", PcKeyName::F6},
    {"F7", PcKeyName::F7},
    {"F8", PcKeyName::F8},
    {"F9", PcKeyName::F9},
    {"F10", PcKeyName::F10},
    {"F11", PcKeyName::F11},
    {"F12", PcKeyName::F12},
    {"ArrowUp", PcKeyName::Up},
    {"ArrowDown", PcKeyName::Down},
    {"ArrowLeft", PcKeyName::Left},
    {"ArrowRight", PcKeyName::Right},
    {"Home", PcKeyName::Home},
    {"End", PcKeyName::End},
    {"PageUp", PcKeyName::PageUp},
    {"PageDown", PcKeyName::PageDown},
    {"Insert", PcKeyName::Insert},
    {"Delete", PcKeyName::Delete},
    {"Enter", PcKeyName::Enter},
    {"Escape", PcKeyName::Escape},
    {"Tab", PcKeyName::Tab},
    {"Backspace", PcKeyName::Backspace},
    {"Space", PcKeyName::Space},
    {"Numpad0", PcKeyName::Keypad0},
    {"Numpad1", PcKeyName::Keypad1},
    {"Numpad2", PcKeyName::Keypad2},
    {"Numpad3", PcKeyName::Keypad3},
    {"Numpad4", PcKeyName::Keypad4},
    {"Numpad5", PcKeyName::Keypad5},
    {"Numpad6", PcKeyName::Keypad6},
    {"Numpad7", PcKeyName::Keypad7},
    {"Numpad8", PcKeyName::Keypad8},
    {"Numpad9", PcKeyName::Keypad9},
    {"NumpadDecimal", PcKeyName::KeypadPeriod},
    {"NumpadDivide", PcKeyName::KeypadSlash},
    {"NumpadMultiply", PcKeyName::KeypadStar},
    {"NumpadSubtract", PcKeyName::KeypadMinus},
    {"NumpadAdd", PcKeyName::KeypadPlus},
    {"NumpadEnter", PcKeyName::KeypadEnter},
    {"PrintScreen", PcKeyName::PrintScreen},
    {"Pause", PcKeyName::Pause},
}};

// The US layout's unshifted character of the typing keys that are not letters or digits.
constexpr std::array<std::pair<std::string_view, char>, 11> kPunctuation{{
    {"Minus", '-'},
    {"Equal", '='},
    {"BracketLeft", '['},
    {"BracketRight", ']'},
    {"Backslash", '\\'},
    {"Semicolon", ';'},
    {"Quote", '\''},
    {"Backquote", '`'},
    {"Comma", ','},
    {"Period", '.'},
    {"Slash", '/'},
}};

std::optional<char> characterOfCode(std::string_view code, bool shift) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    return shift ? code[3] : static_cast<char>(code[3] - 'A' + 'a');
  }
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    return code[5];
  }
  for (const auto& [name, character] : kPunctuation) {
    if (name == code) {
      return character;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<PcKey> pcKeyOfDomKey(std::string_view code, std::string_view key, ShiftState state) {
  for (const NamedDomKey& named : kNamedKeys) {
    if (named.code == code) {
      return pcKeyOf(named.name, state);
    }
  }
  if (key.size() == 1 && key[0] >= 0x20 && key[0] <= 0x7E) {
    return pcKeyOfCharacter(key[0], state);
  }
  if (const std::optional<char> character = characterOfCode(code, state.shift)) {
    return pcKeyOfCharacter(*character, state);
  }
  return std::nullopt;
}

}  // namespace zanfly
