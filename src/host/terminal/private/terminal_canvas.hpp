// The terminal canvas: turns an adapter snapshot into the bytes that bring the terminal from the
// frame it shows to the new one. It remembers the previous frame and writes only the cells that
// changed. Pure: the caller writes the bytes (in one write) and tells it the terminal's size.
//
// Layout: the adapter's grid centred on the terminal, the monitor border's colour around it.
// 40-column modes show each CGA cell on a DEC double-width line where the terminal draws them
// (setDoubleWidthLines), else two terminal cells wide (a character and a space), and one
// terminal cell per CGA cell on a terminal narrower than 80 columns. A terminal too small for
// the grid shows the part of it that holds the most (the cursor's row always in), and keeps that
// part while it holds nearly as much as the best, so that the picture does not jump; text taller
// than the terminal shows from its first line (the reveal's punchline first); nothing is
// written over the picture, and leftOut() tells afterwards what could not be shown. Text modes
// show their characters in the CGA colours, blinking where the attribute says so, and the cursor
// where and as the adapter shows it; graphics modes go through the cell classifier.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/private/cell_classifier.hpp"
#include "host/terminal/private/terminal_colors.hpp"
#include "host/terminal/private/terminal_size.hpp"
#include "machine/cga_adapter.hpp"

namespace zanfly {

// The readings of the cells read lately, by their pixels: the alarm's circles cross the cells in
// the same few thousand ways over and over (some 8500 a cycle), and a reading looked up costs a
// fraction of one made. A table of kSets sets of two, each the size of a processor's cache line,
// so that a look-up touches one line: a reading is kept in 8 bytes (the codes of its symbols and
// its pixel values), its pixels in 16. Within a set the reading used last stays and the other
// goes. Cells with pixel values of 4 and more are not kept.
class CellReadingCache {
 public:
  static constexpr int kSetBits = 13;
  // The reading of `pixels` (as CellClassifier::read gives it), from the table or made.
  const CellReading& read(const CellClassifier& classifier, const CellPixels& pixels,
                          bool double_width, std::uint8_t previous);

 private:
  struct Entry {
    std::uint64_t low = 0;     // bit i: bit 0 of pixel i
    std::uint64_t high = 0;    // bit i: bit 1 of pixel i
    std::uint64_t packed = 0;  // the reading
    std::uint16_t how = 0;     // previous code, double width, and whether the entry is used
  };
  struct alignas(64) Set {
    std::array<Entry, 2> ways;  // the one used last first
  };
  std::vector<Set> sets_;  // empty until the first reading
  CellReading made_;       // the reading returned
};

class TerminalCanvas {
 public:
  static constexpr int kGridColumns = 80;
  static constexpr int kGridRows = 25;
  // The largest scale of the cell picture. At 3 (a 250x80 terminal, over the alarm) the text
  // rows can no longer go on double-size lines, and the brightness error of the cells of two
  // values is 0.048 where scale 2 has 0.025 and scale 1 0.032: larger terminals keep 2.
  static constexpr int kMaxGraphicsScale = 2;

  TerminalCanvas(const GlyphTable& font, ColorDepth depth, TerminalSymbols symbols = {});

  // The bytes that show `snapshot` on a terminal of `size`; empty when nothing visible changed.
  // A new size repaints everything. Held until the next render().
  const std::string& render(const AdapterSnapshot& snapshot, TerminalSize size);
  // The terminal's screen no longer shows the last frame (it was cleared): repaint everything.
  void invalidate() {
    shown_.clear();
    cursor_known_ = false;
    pen_known_ = false;
  }
  // Whether the terminal draws DEC double-width lines (ESC # 6); off until told.
  void setDoubleWidthLines(bool works);
  // The colours as the terminal answered at the start: its depth, and in 16 colours which of
  // its own colours shows each CGA colour. A change repaints everything.
  void setColors(ColorDepth depth, const AnsiMap& ansi);

  // What the terminal could not show so far, in a few words ("the 80x24 terminal showed 24 of
  // the screen's 25 rows"); empty when everything showed.
  std::string leftOut() const;

  // The mean brightness error of the graphics cells last rendered (0 to 1), text cells left
  // out: how far each cell's brightness as drawn (its two colours' luma, mixed by the share its
  // symbol inks) is from the mean luma of its pixels. Call after render() of a graphics mode.
  // `mixed_only`: over the cells of more than one pixel value only.
  double meanBrightnessError(const AdapterSnapshot& snapshot, bool mixed_only = false) const;

  // How many graphics cells the classifier has read so far: only cells whose pixels changed
  // since the frame before are read again.
  std::uint64_t cellsRead() const { return cells_read_; }

 private:
  struct Cell {
    char32_t symbol = U' ';
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    bool blink = false;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  struct Cursor {
    bool visible = false;
    int row = 0;  // terminal cell, from 0 (on a double-width line, in double cells)
    int column = 0;
    bool block = false;
    friend bool operator==(const Cursor&, const Cursor&) = default;
  };
  // How a terminal row is drawn: as it is, double width (ESC # 6), or the top or bottom half of
  // a double-size line (ESC # 3, ESC # 4).
  enum class Line : std::uint8_t { kSingle, kDoubleWidth, kDoubleTop, kDoubleBottom };
  struct Layout {
    int cell_width = 1;         // terminal cells per CGA cell
    bool double_lines = false;  // every grid row on a double-width line
    // Terminal cells per CGA cell's height (2 and more: a graphics screen drawn that many times
    // as large, each terminal cell showing a part of a CGA cell; at 2 its text rows on
    // double-size lines where they work). `cell_width` is then the terminal cells across.
    int scale = 1;
    int top = 0;        // terminal row of the first grid row shown
    int left = 0;       // terminal cell of the first grid column shown
    int first_row = 0;  // first grid row shown
    int first_column = 0;
    int rows = 0;  // grid rows and columns shown
    int columns = 0;
    friend bool operator==(const Layout&, const Layout&) = default;
  };
  // What a graphics frame's cells were composed with, beside the cells' readings.
  struct ComposedLook {
    Layout layout;
    std::uint16_t mode = 0;
    int border = 0;
    std::array<std::uint8_t, 4> colors{};  // the CGA colour of each pixel value
    friend bool operator==(const ComposedLook&, const ComposedLook&) = default;
  };

  Layout layout(const AdapterSnapshot& snapshot, TerminalSize size);
  void chooseCrop(const AdapterSnapshot& snapshot, Layout& layout);
  void compose(const AdapterSnapshot& snapshot, TerminalSize size, const Layout& layout);
  void composeText(const AdapterSnapshot& snapshot, const Layout& layout);
  void classifyGraphics(const AdapterSnapshot& snapshot, bool double_width);
  void composeGraphics(const AdapterSnapshot& snapshot, const Layout& layout);
  static std::array<std::uint8_t, 4> graphicsColors(const AdapterSnapshot& snapshot);
  void composeGraphicsCell(const AdapterSnapshot& snapshot, const Layout& layout,
                           const std::array<std::uint8_t, 4>& colors, int r, int c,
                           bool row_has_text);
  // The frame before with the cells read again since, and the cells of the rows whose text came
  // or went, composed again; their terminal cells listed in changed_.
  void composeChangedGraphics(const AdapterSnapshot& snapshot, const Layout& layout);
  // At scale 2: each CGA cell read again as its terminal cells' parts.
  void classifyScaledGraphics(const AdapterSnapshot& snapshot, const Layout& layout);
  void composeScaledGraphics(const AdapterSnapshot& snapshot, const Layout& layout);
  double scaledBrightnessError(const std::array<double, 4>& luma, bool mixed_only) const;
  Cursor cursorOf(const AdapterSnapshot& snapshot, const Layout& layout) const;
  void put(int row, int column, Cell cell);
  // The bytes into out_.
  void diff(TerminalSize size);
  // out_ as a frame's start (the synchronized update begun); the size it has then, which
  // endOut() takes to tell whether anything was written.
  std::size_t startOut();
  void endOut(std::size_t start);
  // diff() over the cells in changed_ only, every line's width as before.
  void diffChanged(TerminalSize size);
  // The cursor where and as the adapter shows it, when that changed or cells were written.
  void appendCursor(std::string& out, bool moved);
  void appendPen(std::string& out, const Cell& cell);

  CellClassifier classifier_;
  CellReadingCache readings_;
  CellClassifier line_classifier_;  // for drawing beside text on double-size lines: blocks only
  ColorDepth depth_;
  AnsiMap ansi_ = standardAnsiMap();
  AnsiMap usual_ansi_ = standardAnsiMap();
  bool double_width_lines_ = false;
  TerminalSize size_{0, 0};
  std::vector<Cell> frame_;         // being composed, size_.rows * size_.columns
  std::vector<Cell> shown_;         // what the terminal shows; empty when unknown
  std::vector<Line> frame_double_;  // per terminal row: how it is drawn
  std::vector<Line> shown_double_;
  Cursor cursor_;
  Cursor shown_cursor_;
  bool cursor_known_ = false;
  // Graphics cells as last read, to read only cells whose pixels changed.
  std::uint16_t classified_mode_ = 0xFFFF;
  bool classified_double_ = false;
  std::vector<CellPixels> cell_pixels_;
  std::vector<CellReading> cell_readings_;
  std::vector<bool> cell_plain_text_;  // per cell: reads as plain text (its row then holds text)
  std::vector<int> row_text_cells_;    // per grid row: its cells that read as plain text
  std::vector<bool> row_has_text_;
  ChangedTiles cell_changed_;  // the cells read again in the last classifyGraphics()
  // The snapshot whose pixels cell_pixels_ holds (its adapter, 0 for none, and change count),
  // and the tiles changed since, the only cells whose pixels are compared.
  std::uint64_t classified_adapter_ = 0;
  std::uint64_t classified_change_ = 0;
  ChangedTiles classify_tiles_;
  // At scale 2, the graphics read per terminal cell (`scaled_columns_` across), as the parts of
  // the CGA cells they show; empty at scale 1.
  int scaled_columns_ = 0;
  int scaled_rows_per_cell_ = 1;
  std::uint16_t scaled_mode_ = 0xFFFF;
  std::vector<CellPixels> scaled_pixels_;
  std::vector<CellLook> scaled_looks_;
  std::vector<bool> scaled_text_rows_;  // per grid row: shown on double-size lines
  std::uint64_t cells_read_ = 0;
  // The graphics frame last composed whole, and what it was composed with; false when the last
  // frame was not composed cell by cell from the readings at scale 1.
  bool composed_ = false;
  ComposedLook composed_look_;
  std::vector<bool> composed_row_text_;  // row_has_text_ as the frame shown was composed
  std::vector<std::size_t> changed_;     // terminal cells composed again, in order
  std::string out_;                      // the bytes of the last render(), its room kept

  // The part of the grid shown on a small terminal: kept while it holds nearly the most.
  int crop_row_ = -1;
  int crop_column_ = -1;
  // The most left out so far, and the terminal it happened on.
  int rows_left_out_ = 0;
  int columns_left_out_ = 0;
  int grid_rows_ = kGridRows;
  int grid_columns_ = kGridColumns;
  TerminalSize small_size_{0, 0};
  // The terminal's pen while a frame's bytes are produced.
  Cell pen_;
  std::string pen_parameters_;  // the SGR parameters of the pen being set
  bool pen_known_ = false;
  bool pen_usual_map_ = false;  // the pen's colours came from the usual map
};

}  // namespace zanfly
