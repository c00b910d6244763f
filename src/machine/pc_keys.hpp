// A key as the PC keyboard services hand it over: a character code and a scan code, with the
// codes of the standard (non-enhanced) keyboard services. Character code 0 marks an extended key
// whose scan code is the extended key code (F1 0 and 59, Up 0 and 72, Alt+X 0 and 45).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zanfly {

struct PcKey {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;

  friend bool operator==(const PcKey&, const PcKey&) = default;
};

// The key named `name`: one printable character ("a", "A", "7", "?"), Space, Enter, Esc, Tab,
// Backspace, F1 to F12, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, Alt+letter,
// Ctrl+letter (names compared without regard to case, but a single character stands for
// itself). Empty when the name is unknown.
std::optional<PcKey> pcKeyFromName(std::string_view name);

// The scan code of the key that types printable ASCII character `c` on a US keyboard (0 when
// there is none), as the keyboard services report it beside the character code.
std::uint8_t scanCodeOfCharacter(char c);

}  // namespace zanfly
