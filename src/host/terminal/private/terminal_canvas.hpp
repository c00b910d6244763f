// The terminal canvas: turns an adapter snapshot into the bytes that bring the terminal from the
// frame it shows to the new one. It remembers the previous frame and writes only the cells that
// changed. Pure: the caller writes the bytes (in one write) and tells it the terminal's size.
//
// Layout: the adapter's grid centred on the terminal, the monitor border's colour around it.
// 40-column modes show each CGA cell on a DEC double-width line where the terminal draws them
// (setDoubleWidthLines), else two terminal cells wide (a character and a space), and one
// terminal cell per CGA cell on a terminal narrower than 80 columns. A terminal too small for
// the grid shows the part of it that holds the most (the cursor's row always in), and keeps that
// part while it holds nearly as much as the best, so that the picture does not jump; nothing is
// written over the picture, and leftOut() tells afterwards what could not be shown. Text modes
// show their characters in the CGA colours, blinking where the attribute says so, and the cursor
// where and as the adapter shows it; graphics modes go through the cell classifier.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/private/cell_classifier.hpp"
#include "host/terminal/private/terminal_colors.hpp"
#include "host/terminal/private/terminal_size.hpp"
#include "machine/cga_adapter.hpp"

namespace zanfly {

class TerminalCanvas {
 public:
  static constexpr int kGridColumns = 80;
  static constexpr int kGridRows = 25;

  TerminalCanvas(const GlyphTable& font, ColorDepth depth, TerminalSymbols symbols = {});

  // The bytes that show `snapshot` on a terminal of `size`; empty when nothing visible changed.
  // A new size repaints everything.
  std::string render(const AdapterSnapshot& snapshot, TerminalSize size);
  // The terminal's screen no longer shows the last frame (it was cleared): repaint everything.
  void invalidate() {
    shown_.clear();
    cursor_known_ = false;
    pen_known_ = false;
  }
  // Whether the terminal draws DEC double-width lines (ESC # 6); off until told.
  void setDoubleWidthLines(bool works);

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
  struct Layout {
    int cell_width = 1;         // terminal cells per CGA cell
    bool double_lines = false;  // every grid row on a double-width line
    int top = 0;                // terminal row of the first grid row shown
    int left = 0;               // terminal cell of the first grid column shown
    int first_row = 0;          // first grid row shown
    int first_column = 0;
    int rows = 0;  // grid rows and columns shown
    int columns = 0;
  };

  Layout layout(const AdapterSnapshot& snapshot, TerminalSize size);
  void chooseCrop(const AdapterSnapshot& snapshot, Layout& layout);
  void compose(const AdapterSnapshot& snapshot, TerminalSize size, const Layout& layout);
  void composeText(const AdapterSnapshot& snapshot, const Layout& layout);
  void classifyGraphics(const AdapterSnapshot& snapshot, bool double_width);
  void composeGraphics(const AdapterSnapshot& snapshot, const Layout& layout);
  Cursor cursorOf(const AdapterSnapshot& snapshot, const Layout& layout) const;
  void put(int row, int column, Cell cell);
  std::string diff(TerminalSize size);
  // The cursor where and as the adapter shows it, when that changed or cells were written.
  void appendCursor(std::string& out, bool moved);
  void appendPen(std::string& out, const Cell& cell);

  CellClassifier classifier_;
  ColorDepth depth_;
  bool double_width_lines_ = false;
  TerminalSize size_{0, 0};
  std::vector<Cell> frame_;         // being composed, size_.rows * size_.columns
  std::vector<Cell> shown_;         // what the terminal shows; empty when unknown
  std::vector<bool> frame_double_;  // per terminal row: a double-width line
  std::vector<bool> shown_double_;
  Cursor cursor_;
  Cursor shown_cursor_;
  bool cursor_known_ = false;
  // Graphics cells as last read, to read only cells whose pixels changed.
  std::uint16_t classified_mode_ = 0xFFFF;
  bool classified_double_ = false;
  std::vector<CellPixels> cell_pixels_;
  std::vector<CellReading> cell_readings_;
  std::vector<bool> row_has_text_;
  std::uint64_t cells_read_ = 0;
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
  bool pen_known_ = false;
};

}  // namespace zanfly
