// The PC keyboard's codes for host keys: the set-1 make code of each physical key, and the
// codes the standard keyboard services put in the buffer for a key with Shift, Ctrl or Alt
// (character code 0 with an extended code for function, cursor and editing keys and most Alt
// combinations). Pure tables over SDL's physical key numbering; no state, no SDL calls.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <optional>

#include "machine/pc_keys.hpp"

namespace zanfly {

// The shift keys held with a key, in the order the keyboard services weigh them: Alt over Ctrl
// over Shift.
enum class ShiftLevel { kPlain, kShift, kCtrl, kAlt };

// The set-1 make code (without the E0 prefix of the grey keys) of the physical key `scancode`;
// 0 for a key the PC keyboard lacks.
std::uint8_t setOneScanCode(SDL_Scancode scancode);

// Whether `scancode` is one of the keys whose codes come from the tables below whatever the
// layout: function keys, cursor and editing keys, Enter, Esc, Backspace, Tab, Space, Pause,
// Print Screen and the whole keypad.
bool isTableKey(SDL_Scancode scancode);

// The code of table key `scancode` at `level`; empty when the keyboard services give none
// (Shift+Home is plain Home; the keypad's 5 without Num Lock gives none). The keypad's digit
// keys type digits when `num_lock` is on, and are cursor keys when it is off; Shift swaps.
std::optional<PcKey> tableKeyCode(SDL_Scancode scancode, bool num_lock, ShiftLevel level);

// The code of Ctrl with the typing key `scancode` that types `letter` ('a' to 'z', or 0 when
// the key types no Latin letter): Ctrl+letter gives 1 to 26, a few punctuation keys give the
// other control codes (Ctrl+[ 27, Ctrl+2 0 and 3). Empty when Ctrl with that key gives nothing.
std::optional<PcKey> ctrlKeyCode(SDL_Scancode scancode, char letter);

// The code of Alt with the typing key `scancode`: 0 and the key's scan code for letters and
// most punctuation, 0 and 120 to 131 for the digit row with - and =. Empty when none.
std::optional<PcKey> altKeyCode(SDL_Scancode scancode);

// The value 0 to 9 of keypad digit key `scancode`, for typing a code with Alt held; empty for
// any other key.
std::optional<int> keypadDigit(SDL_Scancode scancode);

}  // namespace zanfly
