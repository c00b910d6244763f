// SDL's physical keys as PC keys: the name of each function, cursor, editing, control and keypad
// key, and the US-layout character of each typing key, from which the machine's keyboard model
// (machine/pc_keys.hpp) gives the codes. Pure tables over SDL's physical key numbering; no
// state, no SDL calls.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <optional>

#include "machine/pc_keys.hpp"

namespace zanfly {

// The PC key that physical key `scancode` is when its codes do not depend on the layout:
// function keys, cursor and editing keys, Enter, Esc, Backspace, Tab, Space, Pause, Print
// Screen and the whole keypad. Empty for the typing keys and the shift and lock keys.
std::optional<PcKeyName> pcKeyNameOf(SDL_Scancode scancode);

// The character that typing key `scancode` types unshifted on a US keyboard ('a', '1', '[',
// the non-US '#' key as '\\'); 0 for any other key.
char usCharacterOf(SDL_Scancode scancode);

// The set-1 make code of typing key `scancode`, which the keyboard services report beside the
// character it types in any layout; 0 for any other key.
std::uint8_t typingKeyScanCode(SDL_Scancode scancode);

// The value 0 to 9 of keypad digit key `scancode`, for typing a code with Alt held; empty for
// any other key.
std::optional<int> keypadDigit(SDL_Scancode scancode);

}  // namespace zanfly
