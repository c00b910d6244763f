// Code page 437 and Unicode: the character each of the 256 codes shows on the PC's screen, and
// the way back for characters typed on the host. Codes 0x01 to 0x1F and 0x7F are the PC's glyph
// symbols (smiley faces, card suits, arrows, the house), not control codes; 0x00 shows blank.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zanfly {

// The Unicode code point that shows code page 437 code `code`.
char32_t unicodeOfCp437(std::uint8_t code);

// The code page 437 code that shows `code_point`, when there is one. ASCII maps to itself
// (controls included, so that the caller decides what they mean); a few look-alikes (the
// Greek small mu, the Ohm sign) map to the code that shows them.
std::optional<std::uint8_t> cp437OfUnicode(char32_t code_point);

// Appends the UTF-8 bytes of `code_point` to `out`.
void appendUtf8(std::string& out, char32_t code_point);

// Appends the UTF-8 bytes that show code page 437 code `code` to `out`.
void appendCp437AsUtf8(std::string& out, std::uint8_t code);

}  // namespace zanfly
