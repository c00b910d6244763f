// Reading the characters back off the adapter, as the firmware's read-character function does:
// a text cell's byte; in the graphics modes the cell's 8x8 pixels (any pixel not 0 counts as
// drawn) matched against the font. What a program left on the screen can then be told in words.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "machine/cga_adapter.hpp"

namespace zanfly {

// The character shown in the cell at 0-based (row, column) of `snapshot`; empty for a graphics
// cell that is no glyph of the font (a drawing), and for a cell off the screen.
std::optional<std::uint8_t> shownCharacter(const AdapterSnapshot& snapshot, int row, int column);

// Whether a character shows as blank: the space, and the two codes that show nothing (0, 255).
constexpr bool isBlankCharacter(std::uint8_t character) {
  return character == 0x20 || character == 0 || character == 0xFF;
}

// The screen's rows as code page 437 bytes, each without its trailing blanks; a cell that holds
// no glyph reads as a space.
std::vector<std::vector<std::uint8_t>> shownRows(const AdapterSnapshot& snapshot);

}  // namespace zanfly
