// The cell classifier: decides how one 8x8 cell of a graphics mode shows in a text terminal.
// Pure; the canvas calls it for every cell whose pixels changed.
//
// The rule, in order:
// 1. A cell of one pixel value is a space on that colour: blocks of solid colour then tile
//    without the seams that full block glyphs leave between cells in many fonts.
// 2. A cell that is exactly one glyph of the font in two pixel values (either way round) reads
//    as that character in those colours, so that text written in a graphics mode reads as
//    text. Only the characters text is made of take part (ASCII and the accented letters up to
//    0xA8, not the symbols of codes 1 to 31 and 127, the box drawing or the blocks), and a
//    glyph of fewer than kMinPlainGlyphPixels pixels (a dot, a dash, a quote, an underline)
//    only where its row holds other text: on its own it is as likely a piece of a circle.
// 3. Text is drawn opaque (glyph pixels in the text colour, the rest 0) and a circle may then be
//    drawn across it: a cell that holds every pixel of a glyph in one value f, with all its
//    other pixels 0 except at most kMaxStrayPixels strays, and fewer strays than the glyph has
//    pixels, is that glyph in colour f on 0. Only glyphs of kMinPlainGlyphPixels or more take
//    part. Where the cell showed one of the fitting glyphs before, that one stays (strays can
//    complete a bigger glyph: a U with a stray bar holds an H); otherwise the glyph with the
//    most pixels wins, so the strays are never mistaken for a smaller glyph. One-pixel curves
//    cannot hold the two-pixel strokes of a letter, so circles alone stay circles.
// 4. Anything else is drawn with the symbol that looks most like its pixels (cell_symbols):
//    one terminal cell per 8x8 cell in 80-column modes; two terminal cells, each for 4x8
//    pixels, where a 40-column mode's cells are shown two columns wide.
#pragma once

#include <array>
#include <cstdint>

#include "host/terminal/private/cell_symbols.hpp"

namespace zanfly {

// A font: for each code page 437 code, 8 row bytes from the top, bit 7 the leftmost pixel.
using GlyphRows = std::array<std::uint8_t, 8>;
using GlyphTable = std::array<GlyphRows, 256>;

// The pixel values (0 to 3) of one cell, row by row from the top-left.
using CellPixels = std::array<std::uint8_t, 64>;

// How a cell shows: the characters for its one or two terminal cells and two pixel values each.
struct CellLook {
  bool text = false;                            // a glyph of the font, shown as its character
  std::uint8_t character = 0x20;                // its code page 437 code when `text`
  std::array<char32_t, 2> symbols{U' ', U' '};  // symbols[1] is used only two columns wide
  std::uint8_t foreground = 0;
  std::uint8_t background = 0;
  // The second terminal cell's colours, two columns wide (text keeps one pair for both).
  std::uint8_t right_foreground = 0;
  std::uint8_t right_background = 0;

  friend bool operator==(const CellLook&, const CellLook&) = default;
};

// A cell read both ways: as text where it holds a glyph, and as symbols.
struct CellReading {
  CellLook text;       // text.text is false when the cell holds no glyph
  bool plain = false;  // the glyph reads as text on its own, without other text in its row
  CellLook symbols;    // the look without text
  // The look in a row that holds plain text (`row_has_text`) or not.
  const CellLook& look(bool row_has_text) const {
    return text.text && (plain || row_has_text) ? text : symbols;
  }
};

class CellClassifier {
 public:
  // Stray pixels over a glyph still read as that glyph up to this many. The newest circle adds
  // at most 8 to a cell of the warning (counted over every radius from 10 to 300), while the
  // piled-up circles of the alarm never hold a letter or digit with fewer than 15 strays.
  static constexpr int kMaxStrayPixels = 10;
  // The smallest glyph that reads as text on its own or may carry strays: the font's letters,
  // digits and exclamation mark have 15 or more pixels; its dots, dashes, quotes, slashes,
  // brackets and signs, which pieces of circles resemble, 4 to 14.
  static constexpr int kMinPlainGlyphPixels = 15;

  explicit CellClassifier(const GlyphTable& font, TerminalSymbols symbols = {});

  // `previous` is how the cell showed last time, when it was text; 0 when it was not.
  CellReading read(const CellPixels& pixels, bool double_width, std::uint8_t previous = 0) const;
  // read() decided for a row that holds plain text or not.
  CellLook classify(const CellPixels& pixels, bool double_width, std::uint8_t previous = 0,
                    bool row_has_text = false) const {
    return read(pixels, double_width, previous).look(row_has_text);
  }

 private:
  struct Candidate {
    std::uint64_t bits = 0;
    std::uint8_t code = 0;
    int pixel_count = 0;
    bool plain = false;  // reads as text on its own and may carry strays
  };

  CellLook symbolLook(const CellPixels& pixels, bool double_width) const;
  // Rule 3: sets `reading.text` where a glyph lies under a few strays. The cell's pixels take
  // the `count` values `values` (from the lowest), each at the pixels of its `bits`.
  void readGlyphUnderStrays(const std::uint8_t* values, const std::uint64_t* bits, int count,
                            std::uint8_t previous, CellReading& reading) const;

  // Glyphs in the order they are preferred where several look the same: printable ASCII, then
  // the accented letters and signs up to 0xA8. The blank codes 0, 32 and 255 are not candidates
  // (a blank cell is rule 1), nor the symbols of codes 1 to 31 and 127: in a picture they turn
  // up by chance (the piled-up circles of the alarm hold a solid smiley and an inverse bullet),
  // in text hardly ever; nor the box drawing and blocks, which the symbols draw as well.
  std::array<Candidate, 135> candidates_{};
  // Index into candidates_ by code; kNoCandidate for codes that are not candidates.
  static constexpr std::uint8_t kNoCandidate = 0xFF;
  std::array<std::uint8_t, 256> index_of_code_{};
  SymbolChooser chooser_;
};

}  // namespace zanfly
