// A small model of a terminal screen for tests: applies the subset of escape sequences the
// canvas writes (cursor moves, SGR colours, blink and reverse video, cursor visibility, DEC
// double-width and double-size lines) and keeps what each cell shows. A double-width line's
// cells are counted as the terminal counts them there: half as many, each twice as wide.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zanfly::testing_terminal {

struct ModelCell {
  char32_t symbol = U' ';
  std::uint32_t foreground = 0;  // 0xRRGGBB, or 0x1000000 + palette index
  std::uint32_t background = 0;
  bool blink = false;
  bool reverse = false;
  // A space shows no foreground, so its foreground does not count.
  bool operator==(const ModelCell& other) const {
    return symbol == other.symbol && background == other.background && blink == other.blink &&
           reverse == other.reverse && (symbol == U' ' || foreground == other.foreground);
  }
};

class ScreenModel {
 public:
  ScreenModel(int columns, int rows)
      : columns_(columns),
        rows_(rows),
        cells_(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)),
        line_(static_cast<std::size_t>(rows), '5') {}

  void apply(std::string_view bytes);

  const ModelCell& at(int row, int column) const {
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(column)];
  }
  // The symbols of one row as UTF-8.
  std::string rowText(int row) const;
  bool doubleWidth(int row) const { return line_[static_cast<std::size_t>(row)] != '5'; }
  bool cursorVisible() const { return cursor_visible_; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  // Cells written since construction (a measure of how much the canvas wrote).
  int cellsWritten() const { return cells_written_; }
  bool operator==(const ScreenModel& other) const {
    return cells_ == other.cells_ && line_ == other.line_;
  }

 private:
  void csi(std::string_view parameters, char final_byte);
  // Cells on the cursor's line: half as many on a double-width line.
  int lineColumns() const {
    return line_[static_cast<std::size_t>(row_)] != '5' ? columns_ / 2 : columns_;
  }
  void sgr(std::string_view parameters);

  int columns_;
  int rows_;
  std::vector<ModelCell> cells_;
  // Per row, the last byte of its ESC # line width: '5' single width, '6' double width, '3' and
  // '4' a double-size line's top and bottom halves.
  std::vector<char> line_;
  int row_ = 0;
  int column_ = 0;
  ModelCell pen_;
  bool cursor_visible_ = true;
  int cells_written_ = 0;
};

}  // namespace zanfly::testing_terminal
