// The PC's 8 x 8 code page 437 character font: the glyph of every byte 0 to 255 as the display
// adapter draws it in the graphics modes. The glyphs are drawn in src/machine/font/cp437_8x8.txt
// and turned into a table when the program is built.
#pragma once

#include <array>
#include <cstdint>

namespace zanfly {

// One glyph: row 0 at the top; in each row byte bit 7 is the leftmost pixel.
using Glyph = std::array<std::uint8_t, 8>;

// All 256 glyphs, indexed by byte value. The table is a constant; any thread may read it.
const std::array<Glyph, 256>& cp437Font();

}  // namespace zanfly
