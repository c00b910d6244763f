// The terminal canvas: turns an adapter snapshot into the bytes that bring the terminal from the
// frame it shows to the new one. It remembers the previous frame and writes only the cells that
// changed. Pure: the caller writes the bytes (in one write) and tells it the terminal's size.
//
// Layout: the 80x25 grid centred on the terminal (40-column modes with each CGA cell two
// terminal cells wide); the monitor border's colour around it. A terminal smaller than 80x25
// gets a one-line notice on its top row and the middle of the grid below it. Text modes show
// their characters in the CGA colours, blinking where the attribute says so, and the cursor
// where and as the adapter shows it; graphics modes go through the cell classifier.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/private/cell_classifier.hpp"
#include "host/terminal/private/terminal_colors.hpp"
#include "machine/cga_adapter.hpp"

namespace zanfly {

struct TerminalSize {
  int columns = 80;
  int rows = 25;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

class TerminalCanvas {
 public:
  static constexpr int kGridColumns = 80;
  static constexpr int kGridRows = 25;

  TerminalCanvas(const GlyphTable& font, ColorDepth depth);

  // The bytes that show `snapshot` on a terminal of `size`; empty when nothing visible changed.
  // A new size repaints everything.
  std::string render(const AdapterSnapshot& snapshot, TerminalSize size);
  // The terminal's screen no longer shows the last frame (it was cleared): repaint everything.
  void invalidate() {
    shown_.clear();
    cursor_known_ = false;
    pen_known_ = false;
  }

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
    int row = 0;  // terminal cell, from 0
    int column = 0;
    bool block = false;
    friend bool operator==(const Cursor&, const Cursor&) = default;
  };
  struct Layout {
    int cell_width = 1;  // terminal columns per CGA cell
    int top = 0;         // terminal row of the first grid row shown
    int left = 0;        // terminal column of the first grid column shown
    int first_row = 0;   // first grid row shown
    int first_column = 0;
    bool notice = false;
  };

  Layout layout(const AdapterSnapshot& snapshot, TerminalSize size) const;
  void compose(const AdapterSnapshot& snapshot, TerminalSize size, const Layout& layout);
  void composeText(const AdapterSnapshot& snapshot, const Layout& layout);
  void composeGraphics(const AdapterSnapshot& snapshot, const Layout& layout);
  void composeNotice(TerminalSize size);
  Cursor cursorOf(const AdapterSnapshot& snapshot, const Layout& layout) const;
  void put(int row, int column, Cell cell);
  std::string diff(TerminalSize size);
  void appendPen(std::string& out, const Cell& cell);

  CellClassifier classifier_;
  ColorDepth depth_;
  TerminalSize size_{0, 0};
  std::vector<Cell> frame_;  // being composed, size_.rows * size_.columns
  std::vector<Cell> shown_;  // what the terminal shows; empty when unknown
  Cursor cursor_;
  Cursor shown_cursor_;
  bool cursor_known_ = false;
  // Graphics cells as last classified, to classify only cells whose pixels changed.
  std::uint16_t classified_mode_ = 0xFFFF;
  std::vector<CellPixels> cell_pixels_;
  std::vector<CellLook> cell_looks_;
  // The terminal's pen while a frame's bytes are produced.
  Cell pen_;
  bool pen_known_ = false;
};

}  // namespace zanfly
