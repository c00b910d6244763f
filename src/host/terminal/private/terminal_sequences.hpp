// The escape sequences the terminal front end writes, each named once for what it does (the
// query sequences with the replies they ask for are read by the key decoder). Composite
// sequences that must exist before anything runs (the signal handlers write them) are joined at
// compile time with JoinedSequence.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zanfly::sequences {

// Control sequence introducer: ESC [ parameters final.
inline constexpr std::string_view kCsi = "\x1b[";

// ---- Screens ----
inline constexpr std::string_view kAlternateScreenOn = "\x1b[?1049h";
inline constexpr std::string_view kAlternateScreenOff = "\x1b[?1049l";
inline constexpr std::string_view kCursorHome = "\x1b[H";
inline constexpr std::string_view kClearScreen = "\x1b[2J";
inline constexpr std::string_view kClearLine = "\x1b[2K";
inline constexpr std::string_view kAutowrapOff = "\x1b[?7l";
inline constexpr std::string_view kAutowrapOn = "\x1b[?7h";
// Synchronized output: terminals that know it show what lies between at once.
inline constexpr std::string_view kSynchronizedStart = "\x1b[?2026h";
inline constexpr std::string_view kSynchronizedEnd = "\x1b[?2026l";
// DEC double-width lines (the cursor's line).
inline constexpr std::string_view kDoubleWidthLine = "\x1b#6";
inline constexpr std::string_view kSingleWidthLine = "\x1b#5";
// DEC double-size lines: the top and the bottom half of characters twice as high and as wide.
inline constexpr std::string_view kDoubleHeightTop = "\x1b#3";
inline constexpr std::string_view kDoubleHeightBottom = "\x1b#4";

// ---- The pen ----
inline constexpr std::string_view kPenReset = "\x1b[0m";

// ---- The cursor ----
inline constexpr std::string_view kCursorHidden = "\x1b[?25l";
inline constexpr std::string_view kCursorShown = "\x1b[?25h";
inline constexpr std::string_view kCursorShapeDefault = "\x1b[0 q";  // the terminal's own
inline constexpr std::string_view kCursorShapeBlock = "\x1b[1 q";    // a blinking block
inline constexpr std::string_view kCursorShapeUnderline = "\x1b[3 q";

// ---- Queries ----
inline constexpr std::string_view kCursorPositionQuery = "\x1b[6n";
inline constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";
inline constexpr std::string_view kCellSizeQuery = "\x1b[16t";
// Where the environment does not settle the colours: the RGB and Tc capabilities and the number
// of colours (XTGETTCAP, names in hexadecimal), the pen's state after setting the direct colour
// 1,2,3 (DECRQSS), and the palette's 16 colours (OSC 4). A terminal that knows none of them
// ignores them.
inline constexpr std::string_view kColorQueries =
    "\x1bP+q524742\x1b\\\x1bP+q5463\x1b\\\x1bP+q636F6C6F7273\x1b\\"
    "\x1b[0;38;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m"
    "\x1b]4;0;?;1;?;2;?;3;?;4;?;5;?;6;?;7;?;8;?;9;?;10;?;11;?;12;?;13;?;14;?;15;?\x1b\\";

// ---- The kitty keyboard protocol ----
inline constexpr std::string_view kKeyboardFlagsQuery = "\x1b[?u";
// Flag 1: keys that legacy encodings confuse come unambiguous.
inline constexpr std::string_view kKeyboardFlagsPush = "\x1b[>1u";
inline constexpr std::string_view kKeyboardFlagsPop = "\x1b[<u";

// The sequences `Parts` one after the other, as one constant: JoinedSequence<kA, kB>::value.
template <const std::string_view&... Parts>
struct JoinedSequence {
  static constexpr std::size_t kSize = (Parts.size() + ... + 0);
  static constexpr std::array<char, kSize> kBytes = [] {
    std::array<char, kSize> bytes{};
    std::size_t at = 0;
    ((Parts.copy(bytes.data() + at, Parts.size()), at += Parts.size()), ...);
    return bytes;
  }();
  static constexpr std::string_view value{kBytes.data(), kSize};
};

// CSI row;column H, from 1.
inline std::string cursorTo(int row, int column) {
  return std::string(kCsi) + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace zanfly::sequences
