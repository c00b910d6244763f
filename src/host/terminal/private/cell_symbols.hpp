// The symbols a graphics cell may be drawn with, and the choice among them. Pure.
//
// Each symbol is known by its geometry: the share of each pixel of the cell that its ink covers.
// Block elements (half blocks, quadrants, the eighth blocks) and sextants ink whole rectangles;
// a braille dot inks about 5 % of a cell, counted as 40 % of the 4x2 (2x2 when half a CGA cell
// wide) pixel block it stands for. The chooser gives a cell of two colours (the most frequent
// pixel value as the paper, the next as the ink; pixels of further values count half-way) the
// symbol and colour order whose drawing differs least from the pixels, pixel by pixel and in
// the cell's brightness as a whole, among those that show some of the ink pixels and some paper
// and put ink in every dot block (the 4x2 pixels of a braille dot) that a line passes through
// (two ink pixels or more): a one-pixel line stays visible and unbroken whichever way it runs,
// and a pinhole stays visible, though a cell of several may show fewer, to keep its brightness.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/terminal/terminal_front_end.hpp"

namespace zanfly {

// The ink share of each pixel of a cell, row by row; a half-width cell (a 40-column mode's
// CGA cell is two terminal cells) uses the first 32 entries, 4 pixels a row.
using PixelShares = std::array<float, 64>;

// The share of a terminal cell that `symbol` inks: 0 for a space, 5 % per braille dot, block
// elements and sextants by their area. 1 for anything else (a glyph counts as drawn solid).
float inkOfSymbol(char32_t symbol);

// The number of bits set, without the processor's instruction (which the baseline x86-64 lacks,
// and which the compiler would otherwise call a library routine for).
constexpr int bitCount(std::uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555U;
  bits = (bits & 0x3333333333333333U) + ((bits >> 2) & 0x3333333333333333U);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FU;
  return static_cast<int>((bits * 0x0101010101010101U) >> 56);
}

// Whether `symbol` is one of the chooser's symbols (a space or block element, a braille
// pattern or a sextant) rather than a character of text.
bool isCellSymbol(char32_t symbol);

// A symbol with the pixel values of its ink and its paper.
struct SymbolChoice {
  char32_t symbol = U' ';
  std::uint8_t ink = 0;
  std::uint8_t paper = 0;
  friend bool operator==(const SymbolChoice&, const SymbolChoice&) = default;
};

class SymbolChooser {
 public:
  // `sets`: the symbol families the terminal can draw.
  explicit SymbolChooser(TerminalSymbols sets);

  // The best symbol for the pixels of one terminal cell: `width` (8 or 4) pixels by 8, row by
  // row, holding at least two values.
  SymbolChoice choose(const std::uint8_t* pixels, int width) const;

 private:
  struct Shape {
    char32_t symbol = U' ';
    float ink = 0;  // the sum of shares, in pixels
    // Of the eight dot blocks (braille's, 4x2 pixels; 2x2 half-width), bit 2 * row + column:
    // those the symbol inks somewhere, and those it leaves uninked somewhere.
    int inked_blocks = 0;
    int bare_blocks = 0;
    // Every share is 0 or 1 (blocks on pixel boundaries): the cost is a count of bits then.
    bool exact = false;
    std::uint64_t inked_pixels = 0;  // bit i: pixel i inked
    PixelShares shares{};            // last: an exact shape's choice reads the fields above only
  };
  struct Best;
  // A cell's pixels as bit sets (bit i: pixel i), for the exact shapes.
  struct TargetBits {
    std::uint64_t ink = 0;
    std::uint64_t paper = 0;
    int others = 0;  // pixels of further values, each half a pixel's cost however drawn
  };

  void chooseShape(const std::array<float, 64>& target, const TargetBits& bits, int width,
                   float target_ink, int line_blocks, Best& best,
                   const std::vector<Shape>& shapes) const;
  void chooseBraille(const std::array<float, 64>& target, int width, float target_ink,
                     Best& best) const;

  TerminalSymbols sets_;
  std::array<std::vector<Shape>, 2> shapes_;  // for cells 8 and 4 pixels wide
};

}  // namespace zanfly
