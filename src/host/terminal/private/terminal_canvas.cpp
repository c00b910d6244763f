// The terminal canvas: composing a frame from a snapshot and writing the difference.
#include "host/terminal/private/terminal_canvas.hpp"
#include "host/terminal/private/terminal_sequences.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "encoding/cp437_unicode.hpp"
#include "host/grid_index.hpp"

namespace zanfly {
namespace {

// Twelve characters hold the longest 32-bit value, "-2147483648" with its 11, so to_chars always
// has room and its error code needs no look.
void appendNumber(std::string& out, int value) {
  std::array<char, 12> digits{};
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), written.ptr);
}

// The brightness of CGA colour `color`, 0 to 1: its luma (ITU-R BT.601 weights).
double lumaOfCga(int color) {
  const std::uint32_t rgb = cgaColorRgb(color);
  // The three weights add up to 1, so after the division by 255 black gives 0 and 0xFFFFFF gives
  // 1.
  return (0.299 * static_cast<double>((rgb >> 16) & 0xFF) +
          0.587 * static_cast<double>((rgb >> 8) & 0xFF) +
          0.114 * static_cast<double>(rgb & 0xFF)) /
         255;
}

// Moves the terminal's cursor from (at_row, at_column), -1 when unknown, to (row, column): a
// short hop right as CSI n C, anything else as CSI row;column H.
void appendMove(std::string& out, int row, int column, int at_row, int at_column) {
  // A hop of at most 9 has one digit and takes four bytes, fewer than the shortest absolute move
  // (ESC [ 1 ; 1 H, six bytes). An at_row of -1 never equals a real row, so an unknown position
  // leads to the absolute form. With at_row known and at_column -1 the caller must go on to
  // another row, because a hop would be counted from column -1. A cursor already in place writes
  // nothing.
  if (row == at_row && column > at_column && column - at_column <= 9) {
    out += sequences::kCsi;
    appendNumber(out, column - at_column);
    out += 'C';
  } else if (row != at_row || column != at_column) {
    out += sequences::kCsi;
    appendNumber(out, row + 1);
    out += ';';
    appendNumber(out, column + 1);
    out += 'H';
  }
}

// The characters that chooseCrop() gives no weight in text modes: code page 437 shows 0 and 0xFF
// as empty cells, just like the space.
bool blankCharacter(std::uint8_t character) {
  return character == ' ' || character == 0 || character == 0xFF;
}

}  // namespace

namespace {

// A cell symbol as a 9-bit code: 0 a space, then the block elements, the braille patterns and
// the sextants; kNoSymbolCode for anything else.
constexpr std::uint64_t kNoSymbolCode = 0x1FF;

// The ranges follow one another without gaps: 1 to 32 for the 32 block elements, 33 to 288 for the
// 256 braille patterns, 289 to 348 for the 60 sextants. The greatest code, 348, lies below 0x1FF,
// so the mark for "no code" cannot be taken for a symbol. symbolOfCode() must be changed together
// with this.
std::uint64_t symbolCode(char32_t symbol) {
  if (symbol == U' ') {
    return 0;
  }
  if (symbol >= U'\u2580' && symbol <= U'\u259F') {
    return 1 + (symbol - 0x2580);
  }
  // The empty braille pattern U+2800 gets 33, not the space's 0, so that it comes back from
  // symbolOfCode() as itself.
  if (symbol >= U'\u2800' && symbol <= U'\u28FF') {
    return 33 + (symbol - 0x2800);
  }
  if (symbol >= U'\U0001FB00' && symbol <= U'\U0001FB3B') {
    return 289 + (symbol - 0x1FB00);
  }
  return kNoSymbolCode;
}

// The inverse of symbolCode(). It does not test for kNoSymbolCode: packReading() stores no reading
// with that code, so none arrives here.
char32_t symbolOfCode(std::uint64_t code) {
  if (code == 0) {
    return U' ';
  }
  if (code < 33) {
    return static_cast<char32_t>(0x2580 + code - 1);
  }
  if (code < 289) {
    return static_cast<char32_t>(0x2800 + code - 33);
  }
  return static_cast<char32_t>(0x1FB00 + code - 289);
}

// A reading of pixel values 0 to 3 in 39 bits: the text's code (0: no text), whether it is
// plain, its two values; the symbols' codes and their four values. 0 (a reading that is not
// the classifier's: the entry unused) where it does not fit.
std::uint64_t packReading(const CellReading& reading) {
  // The checks below let through only what unpackReading() can build again exactly, since a cached
  // reading has to equal a fresh one. A text look is therefore compared whole with the look made
  // from its character and two colours. Character 0 is refused as text because a code of 0 stands
  // for "no text".
  const CellLook& text = reading.text;
  const CellLook& look = reading.symbols;
  const std::uint64_t first = symbolCode(look.symbols[0]);
  const std::uint64_t second = symbolCode(look.symbols[1]);
  const bool text_fits = !text.text
                             ? text == CellLook{}
                             : text.character != 0 && text.foreground < 4 && text.background < 4 &&
                                   text == CellLook{true,
                                                    text.character,
                                                    {unicodeOfCp437(text.character), U' '},
                                                    text.foreground,
                                                    text.background,
                                                    text.foreground,
                                                    text.background};
  // The four values are tested at once: a value of 4 or more has a bit above the lowest two, and
  // that bit survives the OR.
  if (!text_fits || look.text || look.character != 0x20 || first == kNoSymbolCode ||
      second == kNoSymbolCode ||
      (look.foreground | look.background | look.right_foreground | look.right_background) >= 4) {
    return 0;
  }
  // Bit 63 is set in each packed reading, so that one with zeros in the other fields still differs
  // from the 0 that means "does not fit". From bit 0 up come the character (8 bits), plain (1),
  // the text's two values (2 each), two symbol codes (9 each) and four values (2 each), ending at
  // bit 38. Plain text 65 with values 3 and 0 fills the low 13 bits with 65 + 256 + 1536 = 1857.
  return std::uint64_t{1} << 63 | (text.text ? std::uint64_t{text.character} : 0) |
         std::uint64_t{reading.plain} << 8 | std::uint64_t{text.foreground} << 9 |
         std::uint64_t{text.background} << 11 | first << 13 | second << 22 |
         std::uint64_t{look.foreground} << 31 | std::uint64_t{look.background} << 33 |
         std::uint64_t{look.right_foreground} << 35 | std::uint64_t{look.right_background} << 37;
}

// The positions and widths here mirror packReading(); a change to one needs the same change in the
// other.
void unpackReading(std::uint64_t packed, CellReading& reading) {
  // The result is one byte, so this serves fields of up to 8 bits. The 9-bit symbol codes would
  // lose their top bit and are masked by hand below.
  const auto field = [packed](int at, int bits) {
    return static_cast<std::uint8_t>((packed >> at) & ((1U << bits) - 1));
  };
  const std::uint8_t code = field(0, 8);
  if (code != 0) {
    const std::uint8_t foreground = field(9, 2);
    const std::uint8_t background = field(11, 2);
    reading.text = CellLook{
        true, code, {unicodeOfCp437(code), U' '}, foreground, background, foreground, background};
  } else {
    reading.text = CellLook{};
  }
  reading.plain = field(8, 1) != 0;
  reading.symbols =
      CellLook{false,
               0x20,
               {symbolOfCode((packed >> 13) & 0x1FF), symbolOfCode((packed >> 22) & 0x1FF)},
               field(31, 2),
               field(33, 2),
               field(35, 2),
               field(37, 2)};
}

}  // namespace

// Looks a reading up by the cell's pixels, the width and the previous character, and asks the
// classifier only on a miss. The sets have two entries each, the one used last in front. The
// result refers to made_, which the next call overwrites, so a caller copies what it wants to
// keep.
const CellReading& CellReadingCache::read(const CellClassifier& classifier,
                                          const CellPixels& pixels, bool double_width,
                                          std::uint8_t previous) {
  // Each row's eight pixels as two bytes of bits; values of 4 and more are not kept.
  constexpr std::uint64_t kLowBits = 0x0101010101010101U;
  constexpr std::uint64_t kGather = 0x0102040810204080U;  // each byte's bit 0 to a bit of its own
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::uint64_t beyond = 0;
  for (std::size_t y = 0; y < 8; ++y) {
    std::uint64_t row = 0;
    // memcpy takes eight pixels into one word without asking for alignment, and the steps below
    // handle them together.
    std::memcpy(&row, pixels.data() + y * 8, sizeof row);
    // kLowBits * 3 is 0x03 in each byte, so what remains after the mask comes from pixels of 4 or
    // more.
    beyond |= row & ~(kLowBits * 3);
    // The multiplication moves bit 0 of byte k to bit 56 + k; no two partial products meet, so
    // nothing carries, and the shift leaves one bit per pixel. Bytes 3, 0, 1, 2, 0, 0, 0, 0 give
    // 0x05 in low (bytes 0 and 2) and 0x09 in high (bytes 0 and 3). Row y then takes byte y of
    // each word.
    low |= (((row & kLowBits) * kGather) >> 56) << (y * 8);
    high |= ((((row >> 1) & kLowBits) * kGather) >> 56) << (y * 8);
  }
  // The key has two bits per pixel, in which a 4 would look like a 0. Such a cell goes straight to
  // the classifier and leaves the table alone.
  if (beyond != 0) {
    made_ = classifier.read(pixels, double_width, previous);
    return made_;
  }
  // The previous character is in the low byte and the width in bit 8: character 65 at double width
  // gives 0x8141. Bit 15 is set in each key, so an entry whose how is 0 matches no lookup.
  const auto how = static_cast<std::uint16_t>(0x8000U | (double_width ? 0x100U : 0U) | previous);
  // Multiplying by large odd numbers spreads the key upwards: a product's high bits depend on the
  // bits below them, its low bits only on the low bits of the input. That is why the set's number
  // is taken from the top kSetBits.
  const std::uint64_t mixed = (low * 0x9E3779B97F4A7C15U) ^ (high * 0xC2B2AE3D27D4EB4FU) ^
                              (static_cast<std::uint64_t>(how) * 0x165667B19E3779F9U);
  // The table is allocated at the first lookup that needs it, so a canvas that reads no graphics
  // cells does not pay for it.
  if (sets_.empty()) {
    sets_.resize(std::size_t{1} << kSetBits);
  }
  auto& ways = sets_[static_cast<std::size_t>(mixed >> (64 - kSetBits))].ways;
  // The whole key is compared, not the hash, so two cells that fall into one set are never
  // confused.
  const auto holds = [&](const Entry& entry) {
    return entry.how == how && entry.low == low && entry.high == high;
  };
  if (holds(ways[0])) {
    unpackReading(ways[0].packed, made_);
    return made_;
  }
  // A hit in the second entry moves it to the front. The second place thus holds the one unused
  // for longer, which is what a miss drops below.
  if (holds(ways[1])) {
    std::swap(ways[0], ways[1]);
    unpackReading(ways[0].packed, made_);
    return made_;
  }
  made_ = classifier.read(pixels, double_width, previous);
  // A reading that cannot be packed is returned but not stored, and the same cell goes to the
  // classifier again next time.
  if (const std::uint64_t packed = packReading(made_); packed != 0) {
    ways[1] = ways[0];
    ways[0] = Entry{low, high, packed, how};
  }
  return made_;
}

// line_classifier_ takes over only the first of the symbol settings. composeScaledGraphics() uses
// it for pieces of drawing that share a double-size line with text.
TerminalCanvas::TerminalCanvas(const GlyphTable& font, ColorDepth depth, TerminalSymbols symbols)
    : classifier_(font, symbols),
      line_classifier_(font, TerminalSymbols{symbols.blocks, false, false}),
      depth_(depth) {}

// Cells hold CGA colour numbers, not the terminal's colours. After a change of depth or map the
// comparison with the frame shown would find equal cells and write nothing, so the state is
// invalidated here. Setting the same values again costs no repaint.
void TerminalCanvas::setColors(ColorDepth depth, const AnsiMap& ansi) {
  if (depth != depth_ || ansi != ansi_) {
    depth_ = depth;
    ansi_ = ansi;
    invalidate();
  }
}

void TerminalCanvas::setDoubleWidthLines(bool works) {
  if (works != double_width_lines_) {
    double_width_lines_ = works;
    invalidate();
  }
}

// Decides scale, cell width, position and how much of the grid fits, and also records the grid's
// size and the largest parts left out, for leftOut(). The screen must have at least one row and
// one column, as both are divisors; render() has already raised the terminal's size to at least
// 1x1.
TerminalCanvas::Layout TerminalCanvas::layout(const AdapterSnapshot& snapshot, TerminalSize size) {
  Layout result;
  const int columns = snapshot.info.columns;
  const int rows = snapshot.info.rows;
  grid_rows_ = rows;
  grid_columns_ = columns;
  // A graphics screen as many times as large as the terminal holds it whole, up to
  // kMaxGraphicsScale: that many terminal rows per CGA cell, and that many times the cells
  // across (a 40-column mode's cell is two wide at scale 1).
  const int across = columns <= 40 ? 2 : 1;
  // An 80x25 screen on a terminal of 206x60 gives 206 / 80 = 2 and 60 / 25 = 2, so scale 2 where
  // kMaxGraphicsScale allows it: top is (60 - 50) / 2 = 5, and left is 46 / 2 = 23, made even as
  // 22. On a terminal smaller than the grid the scale comes out as 0 and the code further down
  // crops instead.
  const int scale =
      std::min({kMaxGraphicsScale, size.columns / (columns * across), size.rows / rows});
  if (snapshot.info.graphics && scale >= 2) {
    result.scale = scale;
    result.cell_width = across * scale;
    result.columns = columns;
    result.rows = rows;
    result.top = (size.rows - rows * scale) / 2;
    // Even, so that a double-size cell covers two of the cells beside and below it.
    result.left = (size.columns - columns * result.cell_width) / 2 / 2 * 2;
    return result;
  }
  // From here available and left count cells as the line draws them. On double-width lines that is
  // half the terminal's columns: 100 columns make 50 cells, and a 40-column screen starts at cell
  // 5.
  int available = size.columns;
  if (columns <= 40 && size.columns >= kGridColumns) {
    // Double-width lines draw 40 columns as a CGA screen does; else a character and a space.
    result.double_lines = double_width_lines_;
    result.cell_width = double_width_lines_ ? 1 : 2;
    available = double_width_lines_ ? size.columns / 2 : size.columns;
  }
  result.columns = std::min(columns, available / result.cell_width);
  result.rows = std::min(rows, size.rows);
  result.top = (size.rows - result.rows) / 2;
  result.left = (available - result.columns * result.cell_width) / 2;
  // These maxima only grow here, so leftOut() can still tell of a terminal that was too small for
  // a while and was then enlarged.
  if (result.rows < rows || result.columns < columns) {
    if (rows - result.rows > rows_left_out_ || columns - result.columns > columns_left_out_) {
      small_size_ = size;
    }
    rows_left_out_ = std::max(rows_left_out_, rows - result.rows);
    columns_left_out_ = std::max(columns_left_out_, columns - result.columns);
  }
  return result;
}

// Picks the part of the grid to show when the terminal is too small for all of it, and keeps the
// choice in crop_row_ and crop_column_ from frame to frame. In graphics modes it weighs
// cell_readings_ and row_has_text_, so classifyGraphics() must have run for this snapshot.
void TerminalCanvas::chooseCrop(const AdapterSnapshot& snapshot, Layout& layout) {
  const int rows = snapshot.info.rows;
  const int columns = snapshot.info.columns;
  // What each cell holds: text counts most, then any drawing; the cursor must show.
  std::vector<int> sums(gridSize(rows + 1, columns + 1), 0);
  // sum(r, c) is the weight of the cells above row r and left of column c. The extra row and
  // column of zeros spare the edges a case of their own, and held() gets any rectangle's weight
  // from four entries instead of adding up its cells.
  const auto sum = [&](int r, int c) -> int& { return sums[gridIndex(r, c, columns + 1)]; };
  int first_text_row = -1;
  int last_text_row = -1;
  bool cursor_shown = false;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const std::size_t index = gridIndex(r, c, columns);
      int weight = 0;
      if (snapshot.info.graphics) {
        const auto& look = cell_readings_[index].look(row_has_text_[static_cast<std::size_t>(r)]);
        weight = look.text ? 4 : (look.symbols[0] != U' ' || look.symbols[1] != U' ' ? 1 : 0);
      } else {
        weight = blankCharacter(snapshot.cells[index].character) ? 0 : 4;
        // The cursor outweighs all else: 80x25 cells of text weigh 8000 together. A part without
        // the cursor thus stays far below four fifths of one with it, so the crop kept from the
        // last frame gives way as soon as the cursor leaves it.
        if (!snapshot.cursor_hidden && snapshot.cursor.row == r && snapshot.cursor.column == c) {
          weight += 100000;
          cursor_shown = true;
        }
      }
      if (weight >= 4) {
        first_text_row = first_text_row < 0 ? r : first_text_row;
        last_text_row = r;
      }
      // The entries above and to the left both contain the area up to (r, c), so that is taken off
      // once.
      sum(r + 1, c + 1) = weight + sum(r, c + 1) + sum(r + 1, c) - sum(r, c);
    }
  }
  const auto held = [&](int first_row, int first_column) {
    const int last_row = first_row + layout.rows;
    const int last_column = first_column + layout.columns;
    return sum(last_row, last_column) - sum(first_row, last_column) - sum(last_row, first_column) +
           sum(first_row, first_column);
  };
  // The best part, the middle one where several hold as much.
  int best_row = (rows - layout.rows) / 2;
  int best_column = (columns - layout.columns) / 2;
  int best = held(best_row, best_column);
  for (int r = 0; r + layout.rows <= rows; ++r) {
    for (int c = 0; c + layout.columns <= columns; ++c) {
      // Only a greater sum replaces the best so far. On a tie the middle part stays if it is among
      // the best, else the topmost and then leftmost one wins.
      if (held(r, c) > best) {
        best = held(r, c);
        best_row = r;
        best_column = c;
      }
    }
  }
  // A crop_row_ of -1 means that no crop is held. The kept corner is also tested against the
  // present sizes, because the terminal or the mode may have changed, and held() must not reach
  // past the table.
  const bool kept_fits = crop_row_ >= 0 && crop_row_ + layout.rows <= rows && crop_column_ >= 0 &&
                         crop_column_ + layout.columns <= columns;
  // Text taller than the terminal is read from its first line (the reveal's punchline comes
  // first), not from the rows that hold the most; a visible text cursor still must show.
  if (!cursor_shown && first_text_row >= 0 && last_text_row - first_text_row >= layout.rows) {
    // The limit keeps the part inside the grid. With text in rows 2 to 24 and 20 of 25 rows
    // showing, 24 - 2 = 22 is at least 20, and the part starts at min(2, 5) = 2.
    best_row = std::min(first_text_row, rows - layout.rows);
    // No sum is below 0, so -1 makes the loop take the first column at least; equal sums leave the
    // leftmost one.
    best = -1;
    for (int c = 0; c + layout.columns <= columns; ++c) {
      if (held(best_row, c) > best) {
        best = held(best_row, c);
        best_column = c;
      }
    }
    // Four fifths in whole numbers: with a best of 100, a kept column holding 80 stays (400 >=
    // 400) and one holding 79 goes. The row has no such slack and follows the first line of text.
    const bool column_kept = kept_fits && held(best_row, crop_column_) * 5 >= best * 4;
    crop_row_ = best_row;
    crop_column_ = column_kept ? crop_column_ : best_column;
  } else if (!kept_fits || held(crop_row_, crop_column_) * 5 < best * 4) {
    // The part shown stays while it holds four fifths of the best.
    crop_row_ = best_row;
    crop_column_ = best_column;
  }
  layout.first_row = crop_row_;
  layout.first_column = crop_column_;
}

// Puts the recorded maxima into words, and gives an empty string if nothing was ever cut. An 80x25
// screen on 70x20 gives "the 70x20 terminal showed 20 of the screen's 25 rows and 70 of its 80
// columns".
std::string TerminalCanvas::leftOut() const {
  if (rows_left_out_ == 0 && columns_left_out_ == 0) {
    return {};
  }
  std::string text = "the " + std::to_string(small_size_.columns) + "x" +
                     std::to_string(small_size_.rows) + " terminal showed ";
  if (rows_left_out_ > 0) {
    text += std::to_string(grid_rows_ - rows_left_out_) + " of the screen's " +
            std::to_string(grid_rows_) + " rows";
  }
  if (columns_left_out_ > 0) {
    text += std::string(rows_left_out_ > 0 ? " and " : "") +
            std::to_string(grid_columns_ - columns_left_out_) + " of its " +
            std::to_string(grid_columns_) + " columns";
  }
  return text;
}

// Cells outside the terminal are dropped without notice, so the composing methods need not clip.
// frame_ must already have the size that size_ gives.
void TerminalCanvas::put(int row, int column, Cell cell) {
  if (row >= 0 && row < size_.rows && column >= 0 && column < size_.columns) {
    frame_[gridIndex(row, column, size_.columns)] = cell;
  }
}

void TerminalCanvas::composeText(const AdapterSnapshot& snapshot, const Layout& layout) {
  const int columns = snapshot.info.columns;
  for (int r = layout.first_row; r < layout.first_row + layout.rows; ++r) {
    for (int c = layout.first_column; c < layout.first_column + layout.columns; ++c) {
      const auto& cell = snapshot.cells[gridIndex(r, c, columns)];
      const AttributeColors colors = snapshot.attributeColors(cell.attribute);
      Cell shown;
      shown.foreground = colors.foreground;
      shown.background = colors.background;
      shown.symbol = unicodeOfCp437(cell.character);
      shown.blink = colors.blink;
      const int row = layout.top + r - layout.first_row;
      const int column = layout.left + (c - layout.first_column) * layout.cell_width;
      put(row, column, shown);
      // The second column repeats the colours with a space, so that the background runs on without
      // a gap between characters.
      if (layout.cell_width == 2) {
        shown.symbol = U' ';
        put(row, column + 1, shown);
      }
    }
  }
}

// Brings the readings up to date with the snapshot, reading again only cells whose pixels differ
// from those held. It leaves two results for the later steps of the same frame: cell_changed_, the
// cells read in this call, and row_has_text_. Both the scaled reading and the partial composing
// rely on them.
void TerminalCanvas::classifyGraphics(const AdapterSnapshot& snapshot, bool double_width) {
  const int columns = snapshot.info.columns;
  const int rows = snapshot.info.rows;
  const std::size_t cells = gridSize(rows, columns);
  if (classified_mode_ != snapshot.mode || classified_double_ != double_width ||
      cell_readings_.size() != cells) {
    // Pixels and readings start as a matching pair: all pixels 0, and the reading of such a cell.
    // A cell that is 0 in the new screen too is then right without being read.
    classified_mode_ = snapshot.mode;
    classified_double_ = double_width;
    cell_pixels_.assign(cells, CellPixels{});
    cell_readings_.assign(cells, classifier_.read(CellPixels{}, double_width));
    cell_plain_text_.assign(cells, false);
    row_text_cells_.assign(static_cast<std::size_t>(rows), 0);
    classified_adapter_ = 0;  // every cell is compared with the 0s it holds
  }
  const auto width = static_cast<std::size_t>(snapshot.info.pixel_width);
  const std::size_t band_size = width * 8;
  // Only the cells in tiles changed since the pixels held are compared.
  snapshot.changedTilesSince(classified_adapter_, classified_change_, classify_tiles_);
  // Tile positions serve directly as cell positions in the loop below, so a tile grid of another
  // shape is replaced by one with everything marked.
  if (classify_tiles_.rows() != rows || classify_tiles_.columns() != columns) {
    classify_tiles_.markAll(rows, columns);
  }
  classified_adapter_ = snapshot.adapter;
  classified_change_ = snapshot.change_count;
  row_has_text_.resize(static_cast<std::size_t>(rows));
  // Cleared on each call, so the marks tell of this frame only.
  cell_changed_.clear(rows, columns);
  for (int r = 0; r < rows; ++r) {
    // Each cell's eight rows of eight pixels against those it holds (one cache line), a row at
    // a time.
    const std::uint8_t* now = snapshot.pixels.data() + static_cast<std::size_t>(r) * band_size;
    // A marked tile may still hold the same pixels. The XOR of each row of eight, gathered with
    // OR, is 0 only if all 64 agree, and then the costlier reading is skipped.
    classify_tiles_.forEachMarked(r, [&](int c) {
      const std::size_t index = gridIndex(r, c, columns);
      CellPixels& held = cell_pixels_[index];
      std::uint64_t changed = 0;
      for (std::size_t y = 0; y < 8; ++y) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, now + y * width + static_cast<std::size_t>(c) * 8, sizeof a);
        std::memcpy(&b, held.data() + y * 8, sizeof b);
        changed |= a ^ b;
      }
      if (changed != 0) {
        for (std::size_t y = 0; y < 8; ++y) {
          std::memcpy(held.data() + y * 8, now + y * width + static_cast<std::size_t>(c) * 8, 8);
        }
        auto& reading = cell_readings_[index];
        // The character shown here before goes to the classifier and into the cache key; 0 stands
        // for none.
        const std::uint8_t previous = reading.text.text ? reading.text.character : 0;
        reading = readings_.read(classifier_, held, double_width, previous);
        cell_changed_.mark(r, c);
        const bool plain_text = reading.text.text && reading.plain;
        // The row's count is kept by differences, so row_has_text_ needs no pass over unmarked
        // cells. If one of three plain text cells goes, the count falls to 2 and the row still has
        // text; the flag changes only between 0 and 1.
        if (plain_text != cell_plain_text_[index]) {
          cell_plain_text_[index] = plain_text;
          row_text_cells_[static_cast<std::size_t>(r)] += plain_text ? 1 : -1;
        }
        ++cells_read_;
      }
    });
    row_has_text_[static_cast<std::size_t>(r)] = row_text_cells_[static_cast<std::size_t>(r)] > 0;
  }
}

void TerminalCanvas::composeGraphics(const AdapterSnapshot& snapshot, const Layout& layout) {
  const std::array<std::uint8_t, 4> colors = graphicsColors(snapshot);
  for (int r = layout.first_row; r < layout.first_row + layout.rows; ++r) {
    const bool row_has_text = row_has_text_[static_cast<std::size_t>(r)];
    for (int c = layout.first_column; c < layout.first_column + layout.columns; ++c) {
      composeGraphicsCell(snapshot, layout, colors, r, c, row_has_text);
    }
  }
}

// Reads a magnified screen, where each CGA cell is spread over cell_width by scale terminal cells,
// each with pixels and a look of its own. It must follow classifyGraphics() in the same frame, as
// it uses cell_changed_ and row_has_text_.
void TerminalCanvas::classifyScaledGraphics(const AdapterSnapshot& snapshot, const Layout& layout) {
  const int columns = snapshot.info.columns;
  const int rows = snapshot.info.rows;
  const int across = layout.cell_width;
  const int down = layout.scale;
  scaled_columns_ = columns * across;
  scaled_rows_per_cell_ = down;
  const std::size_t count = gridSize(rows * down, scaled_columns_);
  // Only the parts of CGA cells whose pixels changed are read again, and a row's parts when it
  // stops being shown as text.
  const bool fresh = scaled_looks_.size() != count || scaled_mode_ != snapshot.mode;
  if (fresh) {
    scaled_mode_ = snapshot.mode;
    scaled_pixels_.assign(count, CellPixels{});
    scaled_looks_.assign(count, CellLook{});
  }
  // While a row shows as text its parts are not kept up, and cell_changed_ knows only the present
  // frame. A row that was text before is therefore gone through whole once it is drawn as symbols.
  // On a fresh start each row counts as such.
  const std::vector<bool> text_before =
      fresh ? std::vector<bool>(static_cast<std::size_t>(rows), true) : scaled_text_rows_;
  scaled_text_rows_.assign(static_cast<std::size_t>(rows), false);
  for (int r = 0; r < rows; ++r) {
    // Text shows as text on double-size lines where the terminal draws them; else as symbols.
    if (down == 2 && double_width_lines_ && row_has_text_[static_cast<std::size_t>(r)]) {
      scaled_text_rows_[static_cast<std::size_t>(r)] = true;
      continue;
    }
    const bool whole_row = text_before[static_cast<std::size_t>(r)];
    for (int c = 0; c < columns; ++c) {
      if (!whole_row && !cell_changed_.marked(r, c)) {
        continue;
      }
      for (int i = 0; i < down; ++i) {
        for (int j = 0; j < across; ++j) {
          // The part of the CGA cell this terminal cell shows, magnified to a cell's 8x8.
          CellPixels pixels;
          for (int y = 0; y < 8; ++y) {
            const int source_y = r * 8 + (i * 8 + y) / down;
            for (int x = 0; x < 8; ++x) {
              const int source_x = c * 8 + (j * 8 + x) / across;
              pixels[gridIndex(y, x, 8)] =
                  snapshot.pixels[gridIndex(source_y, source_x, snapshot.info.pixel_width)];
            }
          }
          const std::size_t index = gridIndex(r * down + i, c * across + j, scaled_columns_);
          // Changing one pixel of a CGA cell usually leaves some of its parts alike, and those
          // keep their looks.
          if (fresh || pixels != scaled_pixels_[index]) {
            scaled_looks_[index] = readings_.read(classifier_, pixels, false, 0).symbols;
            scaled_pixels_[index] = pixels;
            ++cells_read_;
          }
        }
      }
    }
  }
}

// No crop is applied, because layout() chooses a scale of 2 or more only if the whole grid fits.
void TerminalCanvas::composeScaledGraphics(const AdapterSnapshot& snapshot, const Layout& layout) {
  const int columns = snapshot.info.columns;
  const int across = layout.cell_width;
  const int down = layout.scale;
  for (int r = 0; r < layout.rows; ++r) {
    const int top = layout.top + r * down;
    if (scaled_text_rows_[static_cast<std::size_t>(r)]) {
      // The row as read at scale 1, each cell on a double-size line's two halves.
      for (int half = 0; half < 2 && top + half < size_.rows; ++half) {
        // Set before the cells are written: the row's cells are then counted in double-width
        // cells, which is how diff() reads a line marked like this.
        frame_double_[static_cast<std::size_t>(top + half)] =
            half == 0 ? Line::kDoubleTop : Line::kDoubleBottom;
      }
      for (int c = 0; c < columns; ++c) {
        const std::size_t index = gridIndex(r, c, columns);
        const CellLook& read = cell_readings_[index].look(true);
        // Braille and sextants on a double-size line crash xterm (379) with a TrueType font:
        // pieces of drawing beside the text take blocks there.
        const CellLook look =
            read.text ? read : line_classifier_.read(cell_pixels_[index], across == 4).symbols;
        // Counted in double-width cells, two terminal columns each. With left 20 and a 40-column
        // screen (across 4), cell 3 lands at 10 + 6 = 16, which is terminal column 32 = 20 + 3 *
        // 4. The even left makes the halving exact.
        const int column = layout.left / 2 + c * across / 2;
        // Both lines get the same cells, as double-height lines need: the terminal shows the upper
        // half of each character on one and the lower half on the other.
        for (int half = 0; half < 2; ++half) {
          put(top + half, column,
              Cell{look.symbols[0], snapshot.pixelColor(look.foreground),
                   snapshot.pixelColor(look.background), false});
          if (across == 4) {
            put(top + half, column + 1,
                Cell{look.symbols[1], snapshot.pixelColor(look.right_foreground),
                     snapshot.pixelColor(look.right_background), false});
          }
        }
      }
      continue;
    }
    for (int i = 0; i < down; ++i) {
      for (int sub = 0; sub < scaled_columns_; ++sub) {
        const auto& look = scaled_looks_[gridIndex(r * down + i, sub, scaled_columns_)];
        put(top + i, layout.left + sub,
            Cell{look.symbols[0], snapshot.pixelColor(look.foreground),
                 snapshot.pixelColor(look.background), false});
      }
    }
  }
}

// The mean distance, from 0 to 1, between the brightness of the pixels and that of the symbols
// drawn for them, over cells not shown as text. With mixed_only, cells of a single value are left
// out too. It describes the last frame read, so the snapshot has to be the one last rendered; with
// nothing to count it is 0.
double TerminalCanvas::meanBrightnessError(const AdapterSnapshot& snapshot, bool mixed_only) const {
  if (!snapshot.info.graphics || cell_readings_.empty()) {
    return 0;
  }
  std::array<double, 4> luma{};
  for (std::uint8_t value = 0; value < 4; ++value) {
    luma[value] = lumaOfCga(snapshot.pixelColor(value));
  }
  // render() empties scaled_looks_ whenever the screen is not magnified, so having any means that
  // they are what is on show.
  if (!scaled_looks_.empty()) {
    return scaledBrightnessError(luma, mixed_only);
  }
  double total = 0;
  int counted = 0;
  for (std::size_t index = 0; index < cell_readings_.size(); ++index) {
    const auto& look = cell_readings_[index].look(
        row_has_text_[index / static_cast<std::size_t>(snapshot.info.columns)]);
    const auto& pixels = cell_pixels_[index];
    const bool mixed = std::any_of(pixels.begin(), pixels.end(),
                                   [&](std::uint8_t value) { return value != pixels[0]; });
    if (look.text || (mixed_only && !mixed)) {
      continue;
    }
    double wanted = 0;
    for (const auto value : pixels) {
      // The mask keeps a larger pixel value inside the four-entry table.
      wanted += luma[value & 3];
    }
    wanted /= 64;
    // A symbol is taken as an even mix: ink of brightness 1 on a quarter of the cell, over paper
    // of brightness 0, counts as 0.25, the same as 16 bright pixels among 64.
    const auto drawn = [&](char32_t symbol, std::uint8_t ink, std::uint8_t paper) {
      const double share = inkOfSymbol(symbol);
      return share * luma[ink & 3] + (1 - share) * luma[paper & 3];
    };
    double shown = drawn(look.symbols[0], look.foreground, look.background);
    // At double width two symbols share the cell's 64 pixels, so their average is compared.
    if (classified_double_) {
      shown = (shown + drawn(look.symbols[1], look.right_foreground, look.right_background)) / 2;
    }
    total += std::fabs(shown - wanted);
    ++counted;
  }
  return counted == 0 ? 0 : total / counted;
}

double TerminalCanvas::scaledBrightnessError(const std::array<double, 4>& luma,
                                             bool mixed_only) const {
  double total = 0;
  int counted = 0;
  // The number of scaled looks that belong to one CGA row. At scale 2 with 160 columns it is 320,
  // so index 700 belongs to row 2.
  const auto rows_per_grid_row = static_cast<std::size_t>(scaled_rows_per_cell_ * scaled_columns_);
  for (std::size_t index = 0; index < scaled_looks_.size(); ++index) {
    const auto& pixels = scaled_pixels_[index];
    const bool mixed = std::any_of(pixels.begin(), pixels.end(),
                                   [&](std::uint8_t value) { return value != pixels[0]; });
    if (scaled_text_rows_[index / rows_per_grid_row] || (mixed_only && !mixed)) {
      continue;
    }
    double wanted = 0;
    for (const auto value : pixels) {
      wanted += luma[value & 3];
    }
    wanted /= 64;
    const auto& look = scaled_looks_[index];
    const double share = inkOfSymbol(look.symbols[0]);
    const double shown =
        share * luma[look.foreground & 3] + (1 - share) * luma[look.background & 3];
    total += std::fabs(shown - wanted);
    ++counted;
  }
  return counted == 0 ? 0 : total / counted;
}

TerminalCanvas::Cursor TerminalCanvas::cursorOf(const AdapterSnapshot& snapshot,
                                                const Layout& layout) const {
  Cursor cursor;
  if (snapshot.info.graphics || snapshot.cursor_hidden) {
    return cursor;
  }
  // The position is in the frame's cells, which on double-width lines are double cells. Where a
  // character takes two columns the cursor sits on the first. Outside the shown part the numbers
  // may lie off the terminal, and visible is then false.
  cursor.row = layout.top + snapshot.cursor.row - layout.first_row;
  cursor.column = layout.left + (snapshot.cursor.column - layout.first_column) * layout.cell_width;
  cursor.visible = snapshot.cursor.row >= layout.first_row &&
                   snapshot.cursor.column >= layout.first_column &&
                   snapshot.cursor.row < layout.first_row + layout.rows &&
                   snapshot.cursor.column < layout.first_column + layout.columns;
  // A cursor that starts in the upper half of the cell is a block, else an underline.
  cursor.block = snapshot.cursor_shape.first_line <= 3;
  return cursor;
}

void TerminalCanvas::compose(const AdapterSnapshot& snapshot, TerminalSize size,
                             const Layout& layout) {
  const auto border = static_cast<std::uint8_t>(snapshot.borderColor() & 15);
  // Everything starts in the border's colour, so what the composing methods do not cover becomes
  // the margin around the picture.
  frame_.assign(gridSize(size.rows, size.columns), Cell{U' ', border, border, false});
  // The line widths are set before composing, because composeScaledGraphics() changes those of its
  // text rows.
  frame_double_.assign(static_cast<std::size_t>(size.rows),
                       layout.double_lines ? Line::kDoubleWidth : Line::kSingle);
  if (snapshot.info.graphics && layout.scale > 1) {
    composeScaledGraphics(snapshot, layout);
  } else if (snapshot.info.graphics) {
    composeGraphics(snapshot, layout);
  } else {
    composeText(snapshot, layout);
  }
  cursor_ = cursorOf(snapshot, layout);
}

// Lays the frame out, reads graphics cells, picks a crop if needed, composes frame_ and writes how
// it differs from what the terminal shows. The order matters: the crop weighs the readings, and
// composing uses both. The result refers to out_, which the next call overwrites, and is empty if
// nothing has to be sent. The caller must pass it on, as shown_ already counts it as shown.
const std::string& TerminalCanvas::render(const AdapterSnapshot& snapshot, TerminalSize size) {
  size.columns = std::max(size.columns, 1);
  size.rows = std::max(size.rows, 1);
  // With shown_ empty the sizes no longer match, which makes diff() repaint and keeps the partial
  // path below from being taken.
  if (size != size_) {
    size_ = size;
    shown_.clear();
  }
  Layout shape = layout(snapshot, size);
  if (snapshot.info.graphics) {
    // At scale 2 the reading at scale 1 serves the text rows, a CGA cell across one double-size
    // cell (80 columns) or two (40).
    classifyGraphics(snapshot, shape.cell_width == (shape.scale > 1 ? 4 : 2));
  }
  if (snapshot.info.graphics && shape.scale > 1) {
    classifyScaledGraphics(snapshot, shape);
  } else {
    // Scaled looks miss the changes of frames drawn without them. Empty tables make the next
    // magnified frame start fresh.
    scaled_looks_.clear();
    scaled_pixels_.clear();
  }
  if (shape.rows < snapshot.info.rows || shape.columns < snapshot.info.columns) {
    chooseCrop(snapshot, shape);
  } else {
    crop_row_ = crop_column_ = -1;
  }
  // A graphics frame like the one before (the same layout and colours, on the same screen) is
  // composed again only where cells were read again or a row's text came or went.
  const bool cells_only = snapshot.info.graphics && shape.scale == 1;
  // The colours belong to the look because frame_ holds resolved CGA colours: a new palette
  // changes cells whose pixels stay the same.
  const ComposedLook look{shape, snapshot.mode, snapshot.borderColor(), graphicsColors(snapshot)};
  if (cells_only && composed_ && look == composed_look_ && shown_.size() == frame_.size()) {
    composeChangedGraphics(snapshot, shape);
    cursor_ = cursorOf(snapshot, shape);
    diffChanged(size);
    return out_;
  }
  compose(snapshot, size, shape);
  // After a text or magnified frame this is false, as frame_ then is no base for composing only
  // the changed cells.
  composed_ = cells_only;
  composed_look_ = look;
  composed_row_text_ = row_has_text_;
  diff(size);
  return out_;
}

std::array<std::uint8_t, 4> TerminalCanvas::graphicsColors(const AdapterSnapshot& snapshot) {
  std::array<std::uint8_t, 4> colors{};
  for (std::uint8_t value = 0; value < colors.size(); ++value) {
    colors[value] = snapshot.pixelColor(value);
  }
  return colors;
}

void TerminalCanvas::composeGraphicsCell(const AdapterSnapshot& snapshot, const Layout& layout,
                                         const std::array<std::uint8_t, 4>& colors, int r, int c,
                                         bool row_has_text) {
  // The four usual pixel values take the colours looked up once for the frame; a greater value
  // asks the snapshot.
  const auto color = [&](std::uint8_t value) {
    return value < colors.size() ? colors[value] : snapshot.pixelColor(value);
  };
  const auto& look = cell_readings_[gridIndex(r, c, snapshot.info.columns)].look(row_has_text);
  const int row = layout.top + r - layout.first_row;
  const int column = layout.left + (c - layout.first_column) * layout.cell_width;
  put(row, column, Cell{look.symbols[0], color(look.foreground), color(look.background), false});
  if (layout.cell_width == 2) {
    put(row, column + 1,
        Cell{look.symbols[1], color(look.right_foreground), color(look.right_background), false});
  }
}

// Updates frame_ in place and lists in changed_ the positions it wrote, for diffChanged(). It
// relies on frame_ and composed_row_text_ from the frame before having the same layout and
// colours, which render() checks.
void TerminalCanvas::composeChangedGraphics(const AdapterSnapshot& snapshot, const Layout& layout) {
  changed_.clear();
  const std::array<std::uint8_t, 4> colors = graphicsColors(snapshot);
  for (int r = layout.first_row; r < layout.first_row + layout.rows; ++r) {
    const auto grid_row = static_cast<std::size_t>(r);
    const bool row_has_text = row_has_text_[grid_row];
    // Each cell's look depends on whether its row has text, so when that flips, cells with
    // unchanged pixels have to be composed again as well.
    const bool whole_row = row_has_text != composed_row_text_[grid_row];
    const int row = layout.top + r - layout.first_row;
    // The cells read again, or the whole row where its text came or went.
    const auto compose = [&](int c) {
      // Changes are marked over the whole grid, those outside the crop included; these have
      // updated readings but no place in the frame.
      if (c < layout.first_column || c >= layout.first_column + layout.columns) {
        return;
      }
      composeGraphicsCell(snapshot, layout, colors, r, c, row_has_text);
      const int column = layout.left + (c - layout.first_column) * layout.cell_width;
      for (int part = 0; part < layout.cell_width; ++part) {
        // The same limits as in put(), so that changed_ holds no position outside frame_.
        if (row >= 0 && row < size_.rows && column + part >= 0 && column + part < size_.columns) {
          changed_.push_back(gridIndex(row, column + part, size_.columns));
        }
      }
    };
    if (whole_row) {
      for (int c = layout.first_column; c < layout.first_column + layout.columns; ++c) {
        compose(c);
      }
    } else {
      cell_changed_.forEachMarked(r, compose);
    }
  }
  composed_row_text_ = row_has_text_;
}

// Writes the SGR parameters that take the terminal from pen_ to the cell's look, joined in one
// sequence, and none at all if the pen already fits.
void TerminalCanvas::appendPen(std::string& out, const Cell& cell) {
  std::string& parameters = pen_parameters_;
  parameters.clear();
  const auto separate = [&] {
    if (!parameters.empty()) {
      parameters += ';';
    }
  };
  // A reset comes first, so attributes left over from before cannot show through; blink and the
  // colours are then written out in full.
  if (!pen_known_) {
    parameters = "0";
    pen_ = Cell{};
  }
  if (!pen_known_ || cell.blink != pen_.blink) {
    separate();
    parameters += cell.blink ? "5" : "25";
  }
  // A space shows no foreground: whatever the pen has will do.
  const bool needs_foreground = cell.symbol != U' ';
  if (depth_ == ColorDepth::kNoColor) {
    // The terminal's own two colours: a cell on a lit background in reverse video.
    const bool reverse = cell.background != 0;
    if (!pen_known_ || reverse != (pen_.background != 0)) {
      separate();
      parameters += reverse ? "7" : "27";
    }
  } else {
    // Two CGA colours that the terminal's palette shows as one of its colours would hide the
    // cell's ink: such a cell takes the usual map, which keeps all 16 apart.
    const bool usual = needs_foreground && cell.foreground != cell.background &&
                       ansi_[cell.foreground & 15] == ansi_[cell.background & 15];
    const AnsiMap& map = usual ? usual_ansi_ : ansi_;
    // The pen's numbers are CGA colours and compare equal even if the other map gives them other
    // terminal colours, so a change of map writes both again.
    const bool remap = usual != pen_usual_map_;
    pen_usual_map_ = usual;
    if (!pen_known_ || remap || (needs_foreground && cell.foreground != pen_.foreground)) {
      separate();
      appendSgrColor(parameters, depth_, cell.foreground, false, map);
    }
    if (!pen_known_ || remap || cell.background != pen_.background) {
      separate();
      appendSgrColor(parameters, depth_, cell.background, true, map);
    }
  }
  if (!parameters.empty()) {
    out += sequences::kCsi;
    out += parameters;
    out += 'm';
  }
  const std::uint8_t foreground =
      pen_known_ && !needs_foreground ? pen_.foreground : cell.foreground;
  pen_ = cell;
  pen_.foreground = foreground;
  pen_known_ = true;
}

// Begins the output and returns its length so far. Output still of that length means that nothing
// has been written for this frame, which the hiding of the cursor and endOut() both test.
std::size_t TerminalCanvas::startOut() {
  // The room of a frame of a huge terminal repainted goes back once frames are small again.
  constexpr std::size_t kKeptRoom = std::size_t{64} << 10;
  // This has to come before the assignment, as size() is still that of the previous frame. After a
  // small frame up to 256 KiB is kept; after one of 100 KiB, up to 400 KiB.
  if (out_.capacity() > 4 * std::max(out_.size(), kKeptRoom)) {
    out_ = std::string();
  }
  // Synchronized output: terminals that know it show the frame at once, others ignore it.
  out_.assign(sequences::kSynchronizedStart);
  return out_.size();
}

void TerminalCanvas::endOut(std::size_t start) {
  // An unchanged frame becomes an empty string, not an empty pair of synchronization marks.
  if (out_.size() == start) {
    out_.clear();  // nothing to show
  } else {
    out_ += sequences::kSynchronizedEnd;
  }
}

// Compares the whole frame with what the terminal shows, line widths first and then cells, and
// records the new state. Sizes that do not match mean that the terminal's content is unknown, and
// then each cell is written.
void TerminalCanvas::diff(TerminalSize size) {
  std::string& out = out_;
  const std::size_t start = startOut();
  const bool repaint =
      shown_.size() != frame_.size() || shown_double_.size() != frame_double_.size();
  if (repaint) {
    pen_known_ = false;
  }
  int at_row = -1;  // where the terminal's cursor is; -1 when unknown
  int at_column = -1;
  const auto hideCursor = [&] {
    // Only the first output of a frame hides the cursor. Noting it as hidden is what makes
    // appendCursor() find a difference and show it again at the end.
    if (out.size() == start && cursor_known_ && shown_cursor_.visible) {
      out += sequences::kCursorHidden;  // no cursor flying about while cells are written
      shown_cursor_.visible = false;
    }
  };
  for (int row = 0; row < size.rows; ++row) {
    const Line line = frame_double_[static_cast<std::size_t>(row)];
    const bool double_line = line != Line::kSingle;
    // A line that changes width loses what it showed: all of it is written again.
    const bool new_width = repaint || shown_double_[static_cast<std::size_t>(row)] != line;
    if (new_width && (double_line || !repaint)) {
      hideCursor();
      out += sequences::kCsi;
      appendNumber(out, row + 1);
      out += 'H';
      // Cleared first: xterm (379) crashes making a line double-width while it holds symbols.
      out += sequences::kPenReset;
      out += sequences::kClearLine;
      out += line == Line::kDoubleWidth    ? sequences::kDoubleWidthLine
             : line == Line::kDoubleTop    ? sequences::kDoubleHeightTop
             : line == Line::kDoubleBottom ? sequences::kDoubleHeightBottom
                                           : sequences::kSingleWidthLine;
      // After the clearing the pen counts as unknown, so the first cell sets its colours in full.
      // The move above named no column, which means the first one, so the cursor's place is known.
      pen_known_ = false;
      at_row = row;
      at_column = 0;
    }
    // A double line shows half as many cells, 40 on an 80-column terminal; the rest of its row in
    // frame_ is not drawn.
    const int columns = double_line ? size.columns / 2 : size.columns;
    for (int column = 0; column < columns; ++column) {
      const std::size_t index = gridIndex(row, column, size.columns);
      const Cell& cell = frame_[index];
      if (!new_width && shown_[index] == cell) {
        continue;
      }
      hideCursor();
      appendMove(out, row, column, at_row, at_column);
      appendPen(out, cell);
      appendUtf8(out, cell.symbol);
      at_row = row;
      // Autowrap is off, but the last column leaves the cursor in a state best not relied on.
      at_column = column + 1 < columns ? column + 1 : -1;
    }
  }
  shown_double_ = frame_double_;
  shown_ = frame_;
  // at_row is no longer -1 once something has been written on a line, and the terminal's cursor
  // has then left its place.
  appendCursor(out, at_row >= 0);
  endOut(start);
}

// The counterpart of diff() for a frame composed in part: it looks only at the positions in
// changed_. shown_ must have the size of frame_, and the line widths must be those on the
// terminal, because neither is checked here.
void TerminalCanvas::diffChanged(TerminalSize size) {
  std::string& out = out_;
  const std::size_t start = startOut();
  int at_row = -1;  // where the terminal's cursor is; -1 when unknown
  int at_column = -1;
  for (const std::size_t index : changed_) {
    const Cell& cell = frame_[index];
    // A cell composed again often looks as it did. This also means that a position listed twice is
    // written once, as shown_ is updated below.
    if (shown_[index] == cell) {
      continue;
    }
    // Undoes gridIndex(): at 80 columns, position 500 is row 6, column 20.
    const auto row = static_cast<int>(index / static_cast<std::size_t>(size.columns));
    const auto column = static_cast<int>(index % static_cast<std::size_t>(size.columns));
    // The line's width is as before: only the cells it holds are drawn.
    const int columns = frame_double_[static_cast<std::size_t>(row)] != Line::kSingle
                            ? size.columns / 2
                            : size.columns;
    if (column >= columns) {
      continue;
    }
    if (out.size() == start && cursor_known_ && shown_cursor_.visible) {
      out += sequences::kCursorHidden;
      shown_cursor_.visible = false;
    }
    appendMove(out, row, column, at_row, at_column);
    appendPen(out, cell);
    appendUtf8(out, cell.symbol);
    at_row = row;
    at_column = column + 1 < columns ? column + 1 : -1;
    // Updated cell by cell, since the whole frame is not copied here as it is in diff().
    shown_[index] = cell;
  }
  appendCursor(out, at_row >= 0);
  endOut(start);
}

void TerminalCanvas::appendCursor(std::string& out, bool moved) {
  // A visible cursor is placed again after any cell was written, even if it did not change itself,
  // because the writing moved it. Place and shape go out before it is shown, so it does not appear
  // somewhere else first.
  if (!cursor_known_ || cursor_ != shown_cursor_ || (moved && cursor_.visible)) {
    if (cursor_.visible) {
      out += sequences::kCsi;
      appendNumber(out, cursor_.row + 1);
      out += ';';
      appendNumber(out, cursor_.column + 1);
      out += 'H';
      out += cursor_.block ? sequences::kCursorShapeBlock : sequences::kCursorShapeUnderline;
      out += sequences::kCursorShown;
    } else if (!cursor_known_ || shown_cursor_.visible) {
      out += sequences::kCursorHidden;
    }
    shown_cursor_ = cursor_;
    cursor_known_ = true;
  }
}

}  // namespace zanfly
