// The cell classifier: decides how one 8x8 cell of a graphics mode shows in a text terminal.
// Pure; the canvas calls it for every cell whose pixels changed.
//
// The rule, in order:
// 1. A cell of pixel value 0 alone is a space; of another value alone, a full block in it (so
//    that the terminal's background stays colour 0 and frames rarely change colours).
// 2. A cell that is exactly one glyph of the font in two pixel values (either way round) is that
//    character in those colours, so that text written in a graphics mode reads as text (the
//    symbols of codes 1 to 31 and 127 excepted, see candidates_).
// 3. Text is drawn opaque (glyph pixels in the text colour, the rest 0) and a circle may then be
//    drawn across it: a cell that holds every pixel of a glyph in one value f, with all its
//    other pixels 0 except at most kMaxStrayPixels strays, and fewer strays than the glyph has
//    pixels, is that glyph in colour f on 0. Only the characters text is made of take part
//    (ASCII and the accented letters up to 0xA8) and only those of kMinStrayGlyphPixels or
//    more, so that a dot or a dash never stands for a circle's piece. Where the cell showed one
//    of the fitting glyphs before, that one stays (strays can complete a bigger glyph: a U with
//    a stray bar holds an H); otherwise the glyph with the most pixels wins, so the strays are
//    never mistaken for a smaller glyph. One-pixel curves cannot hold the two-pixel strokes of
//    a letter, so circles alone stay circles.
// 4. Anything else is braille: the background is pixel value 0 where the cell has any (else
//    its most frequent value), the foreground the most frequent other value, and each dot is set
//    when any pixel of its block differs from the background.
//    One terminal cell per 8x8 cell (a dot per 4x2 pixels) in 80-column modes; two terminal
//    cells (a dot per 2x2 pixels) in 40-column modes, whose cells are shown two columns wide.
//    Any pixel sets its dot, so one-pixel lines stay visible and unbroken.
#pragma once

#include <array>
#include <cstdint>

namespace zanfly {

// A font: for each code page 437 code, 8 row bytes from the top, bit 7 the leftmost pixel.
using GlyphRows = std::array<std::uint8_t, 8>;
using GlyphTable = std::array<GlyphRows, 256>;

// The pixel values (0 to 3) of one cell, row by row from the top-left.
using CellPixels = std::array<std::uint8_t, 64>;

// How a cell shows: the characters for its one or two terminal cells and two pixel values.
struct CellLook {
  bool text = false;                            // a glyph of the font, shown as its character
  std::uint8_t character = 0x20;                // its code page 437 code when `text`
  std::array<char32_t, 2> symbols{U' ', U' '};  // symbols[1] is used only two columns wide
  std::uint8_t foreground = 0;
  std::uint8_t background = 0;

  friend bool operator==(const CellLook&, const CellLook&) = default;
};

class CellClassifier {
 public:
  // Stray pixels over a glyph still read as that glyph up to this many. The newest circle adds
  // at most 8 to a cell of the warning (counted over every radius from 10 to 300), while the
  // piled-up circles of the alarm never hold a letter or digit with fewer than 15 strays.
  static constexpr int kMaxStrayPixels = 10;
  // The smallest glyph that may carry strays: the font's parentheses, slashes and letters have
  // 13 or more pixels, its dots, dashes and quotes 4 to 8.
  static constexpr int kMinStrayGlyphPixels = 12;

  explicit CellClassifier(const GlyphTable& font);

  // `previous` is how the cell showed last time, when it was text; 0 when it was not.
  CellLook classify(const CellPixels& pixels, bool double_width, std::uint8_t previous = 0) const;

 private:
  struct Candidate {
    std::uint64_t bits = 0;
    std::uint8_t code = 0;
    int pixel_count = 0;
    bool may_carry_strays = false;
  };

  // Glyphs in the order they are preferred where several look the same: printable ASCII, then
  // the upper half. The blank codes 0, 32 and 255 are not candidates (a blank cell is rule 1),
  // nor the symbols of codes 1 to 31 and 127: in a picture they turn up by chance (the piled-up
  // circles of the alarm hold a solid smiley and an inverse bullet), in text hardly ever.
  std::array<Candidate, 221> candidates_{};
  // Index into candidates_ by code; kNoCandidate for codes that are not candidates.
  static constexpr std::uint8_t kNoCandidate = 0xFF;
  std::array<std::uint8_t, 256> index_of_code_{};
};

}  // namespace zanfly
