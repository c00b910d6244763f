// What a key the terminal reports becomes on the PC keyboard: the character code and scan code
// that the PC's standard keyboard services would hand over for the same key and modifiers.
// Pure; used by the key decoder.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/pc_keys.hpp"

namespace zanfly {

// The modifiers a terminal reports with a key (xterm and kitty number them 1 + a bit mask).
struct KeyModifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;

  // From the modifier parameter of a CSI sequence: 1 + bits (1 shift, 2 alt, 4 ctrl, 32 meta);
  // 0 or a missing parameter mean none.
  static KeyModifiers fromParameter(int parameter);
  friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

// The keys without a character that terminals send as escape sequences.
enum class NamedKey {
  kUp,
  kDown,
  kRight,
  kLeft,
  kHome,
  kEnd,
  kInsert,
  kDelete,
  kPageUp,
  kPageDown,
  kBegin,
  kBackTab,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};

// The PC key for a named key with modifiers. The PC ranks Alt over Ctrl over Shift.
PcKey pcKeyOfNamedKey(NamedKey key, KeyModifiers modifiers);

// The PC key for the key that types Unicode `code_point` (for letters, the unshifted letter
// with shift in `modifiers`, as kitty reports it, or the shifted letter itself); also the
// kitty codes of the keypad and Escape 27, Enter 13, Tab 9, Backspace 127 or 8. Empty for keys
// the PC keyboard services do not report (a lone modifier, Ctrl with most punctuation, a
// character outside code page 437).
std::optional<PcKey> pcKeyOfCodePoint(char32_t code_point, KeyModifiers modifiers);

// The PC key for a byte below 0x20 or 0x7F arriving on its own, with Alt when it followed an
// Escape.
std::optional<PcKey> pcKeyOfControlByte(std::uint8_t byte, bool alt);

}  // namespace zanfly
