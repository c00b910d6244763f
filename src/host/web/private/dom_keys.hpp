// The browser's key events as PC keys: a keydown's physical key (its DOM `code`), the character
// it types (its DOM `key`) and the shift keys held, turned into what the PC's keyboard puts in
// its buffer, through the machine's one keyboard model. Pure; no browser needed.
#pragma once

#include <optional>
#include <string_view>

#include "machine/pc_keys.hpp"

namespace zanfly {

// Function, cursor, editing, control and keypad keys by their DOM `code` ("F1", "ArrowUp",
// "Numpad7", "NumpadEnter", "Enter", "Space" ...) go through pcKeyOf. Every other key types its
// DOM `key` when that is one printable ASCII character, or else (Ctrl and Alt can change `key`
// on some layouts) the US layout's character of its `code` ("KeyA" a, "Digit1" 1, "Minus" -),
// through pcKeyOfCharacter. Empty when the key puts nothing in the buffer or is not a PC key.
std::optional<PcKey> pcKeyOfDomKey(std::string_view code, std::string_view key, ShiftState state);

}  // namespace zanfly
