// What a key the terminal reports is on the PC keyboard: the PC key's name or US-layout
// character and the shift state, from which the machine's keyboard model (machine/pc_keys.hpp)
// gives the character code and scan code. Pure; used by the key decoder.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/pc_keys.hpp"

namespace zanfly {

// Alt alone, as an Escape prefix reports it.
inline constexpr ShiftState kAltHeld{false, false, true, false};

// The shift state of the modifier parameter of a CSI sequence (xterm and kitty number them
// 1 + a bit mask: 1 shift, 2 alt, 4 ctrl, 32 meta, which counts as Alt); 0 or a missing
// parameter mean none. Terminals do not report Num Lock: it reads as off.
ShiftState shiftStateOfParameter(int parameter);

// A key that terminals send as an escape sequence, and whether the sequence itself means Shift
// (Back Tab is Shift+Tab, the Linux console's F13 to F20 are Shift+F3 to Shift+F10).
struct TerminalKey {
  PcKeyName name = PcKeyName::Escape;
  bool shifted = false;
};

// The PC key for the key that types Unicode `code_point` (for letters, the unshifted letter
// with Shift in `state`, as kitty reports it, or the shifted letter itself); also the kitty
// codes of the keypad and Escape 27, Enter 13, Tab 9, Backspace 127 or 8. Empty for keys the PC
// keyboard services do not report (a lone modifier, Ctrl with most punctuation, a character
// outside code page 437).
std::optional<PcKey> pcKeyOfCodePoint(char32_t code_point, ShiftState state);

// The PC key for a byte below 0x20 or 0x7F arriving on its own (Ctrl with a letter or with
// @ \ ] ^ _, or Escape, Enter, Tab, Backspace), with Alt when it followed an Escape.
std::optional<PcKey> pcKeyOfControlByte(std::uint8_t byte, bool alt);

}  // namespace zanfly
