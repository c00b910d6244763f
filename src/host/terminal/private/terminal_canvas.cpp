// The terminal canvas: composing a frame from a snapshot and writing the difference.
#include "host/terminal/private/terminal_canvas.hpp"

#include <algorithm>

#include "host/cp437_unicode.hpp"

namespace zanfly {
namespace {

void appendNumber(std::string& out, int value) {
  out += std::to_string(value);
}

}  // namespace

TerminalCanvas::TerminalCanvas(const GlyphTable& font, ColorDepth depth)
    : classifier_(font), depth_(depth) {}

TerminalCanvas::Layout TerminalCanvas::layout(const AdapterSnapshot& snapshot,
                                              TerminalSize size) const {
  Layout result;
  result.cell_width = snapshot.info.columns <= 40 ? 2 : 1;
  if (size.columns >= kGridColumns && size.rows >= kGridRows) {
    result.top = (size.rows - kGridRows) / 2;
    result.left = (size.columns - kGridColumns) / 2;
    return result;
  }
  // Too small: a notice on the top row, and the middle of the grid in what is left.
  result.notice = true;
  const int rows = size.rows - 1;
  result.top = 1 + std::max(0, (rows - kGridRows) / 2);
  result.first_row = std::max(0, (kGridRows - rows) / 2);
  if (size.columns >= kGridColumns) {
    result.left = (size.columns - kGridColumns) / 2;
  } else {
    result.first_column = (kGridColumns - size.columns) / 2 / result.cell_width;
  }
  return result;
}

void TerminalCanvas::put(int row, int column, Cell cell) {
  if (row >= 0 && row < size_.rows && column >= 0 && column < size_.columns) {
    frame_[static_cast<std::size_t>(row) * size_.columns + column] = cell;
  }
}

void TerminalCanvas::composeText(const AdapterSnapshot& snapshot, const Layout& layout) {
  const int columns = snapshot.info.columns;
  for (int r = layout.first_row; r < snapshot.info.rows; ++r) {
    for (int c = layout.first_column; c < columns; ++c) {
      const auto& cell = snapshot.cells[static_cast<std::size_t>(r) * columns + c];
      const AttributeColors colors = snapshot.attributeColors(cell.attribute);
      Cell shown;
      shown.foreground = colors.foreground;
      shown.background = colors.background;
      shown.symbol = unicodeOfCp437(cell.character);
      shown.blink = colors.blink;
      const int row = layout.top + r - layout.first_row;
      const int column = layout.left + (c - layout.first_column) * layout.cell_width;
      put(row, column, shown);
      if (layout.cell_width == 2) {
        shown.symbol = U' ';
        put(row, column + 1, shown);
      }
    }
  }
}

void TerminalCanvas::composeGraphics(const AdapterSnapshot& snapshot, const Layout& layout) {
  const int columns = snapshot.info.columns;
  const int rows = snapshot.info.rows;
  const std::size_t cells = static_cast<std::size_t>(rows) * columns;
  if (classified_mode_ != snapshot.mode || cell_looks_.size() != cells) {
    classified_mode_ = snapshot.mode;
    cell_pixels_.assign(cells, CellPixels{});
    cell_looks_.assign(cells, classifier_.classify(CellPixels{}, layout.cell_width == 2));
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const std::size_t index = static_cast<std::size_t>(r) * columns + c;
      CellPixels pixels;
      for (int y = 0; y < 8; ++y) {
        const auto* line =
            &snapshot
                 .pixels[static_cast<std::size_t>(r * 8 + y) * snapshot.info.pixel_width + c * 8];
        std::copy(line, line + 8, pixels.begin() + y * 8);
      }
      if (pixels != cell_pixels_[index]) {
        const auto& before = cell_looks_[index];
        cell_looks_[index] = classifier_.classify(pixels, layout.cell_width == 2,
                                                  before.text ? before.character : 0);
        cell_pixels_[index] = pixels;
      }
      if (r < layout.first_row || c < layout.first_column) {
        continue;
      }
      const auto& look = cell_looks_[index];
      const Cell shown{look.symbols[0], snapshot.pixelColor(look.foreground),
                       snapshot.pixelColor(look.background), false};
      const int row = layout.top + r - layout.first_row;
      const int column = layout.left + (c - layout.first_column) * layout.cell_width;
      put(row, column, shown);
      if (layout.cell_width == 2) {
        put(row, column + 1, Cell{look.symbols[1], shown.foreground, shown.background, false});
      }
    }
  }
}

void TerminalCanvas::composeNotice(TerminalSize size) {
  const std::string notice = " zanfly needs an 80x25 terminal; this one is " +
                             std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                             ": showing the middle ";
  for (int column = 0; column < size.columns; ++column) {
    const char c = column < static_cast<int>(notice.size()) ? notice[column] : ' ';
    put(0, column, Cell{static_cast<char32_t>(c), 0, 7, false});
  }
}

TerminalCanvas::Cursor TerminalCanvas::cursorOf(const AdapterSnapshot& snapshot,
                                                const Layout& layout) const {
  Cursor cursor;
  if (snapshot.info.graphics || snapshot.cursor_hidden) {
    return cursor;
  }
  cursor.row = layout.top + snapshot.cursor.row - layout.first_row;
  cursor.column = layout.left + (snapshot.cursor.column - layout.first_column) * layout.cell_width;
  cursor.visible = snapshot.cursor.row >= layout.first_row &&
                   snapshot.cursor.column >= layout.first_column && cursor.row < size_.rows &&
                   cursor.column < size_.columns;
  // A cursor that starts in the upper half of the cell is a block, else an underline.
  cursor.block = snapshot.cursor_shape.first_line <= 3;
  return cursor;
}

void TerminalCanvas::compose(const AdapterSnapshot& snapshot, TerminalSize size,
                             const Layout& layout) {
  const auto border = static_cast<std::uint8_t>(snapshot.borderColor() & 15);
  frame_.assign(static_cast<std::size_t>(size.rows) * size.columns,
                Cell{U' ', border, border, false});
  if (snapshot.info.graphics) {
    composeGraphics(snapshot, layout);
  } else {
    composeText(snapshot, layout);
  }
  if (layout.notice) {
    composeNotice(size);
  }
  cursor_ = cursorOf(snapshot, layout);
}

std::string TerminalCanvas::render(const AdapterSnapshot& snapshot, TerminalSize size) {
  size.columns = std::max(size.columns, 1);
  size.rows = std::max(size.rows, 1);
  if (size != size_) {
    size_ = size;
    shown_.clear();
  }
  compose(snapshot, size, layout(snapshot, size));
  return diff(size);
}

void TerminalCanvas::appendPen(std::string& out, const Cell& cell) {
  std::string parameters;
  const auto separate = [&] {
    if (!parameters.empty()) {
      parameters += ';';
    }
  };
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
  if (!pen_known_ || (needs_foreground && cell.foreground != pen_.foreground)) {
    separate();
    appendSgrColor(parameters, depth_, cell.foreground, false);
  }
  if (!pen_known_ || cell.background != pen_.background) {
    separate();
    appendSgrColor(parameters, depth_, cell.background, true);
  }
  if (!parameters.empty()) {
    out += "\x1b[" + parameters + "m";
  }
  const std::uint8_t foreground =
      pen_known_ && !needs_foreground ? pen_.foreground : cell.foreground;
  pen_ = cell;
  pen_.foreground = foreground;
  pen_known_ = true;
}

std::string TerminalCanvas::diff(TerminalSize size) {
  std::string out;
  const bool repaint = shown_.size() != frame_.size();
  if (repaint) {
    pen_known_ = false;
  }
  int at_row = -1;  // where the terminal's cursor is; -1 when unknown
  int at_column = -1;
  for (int row = 0; row < size.rows; ++row) {
    for (int column = 0; column < size.columns; ++column) {
      const std::size_t index = static_cast<std::size_t>(row) * size.columns + column;
      const Cell& cell = frame_[index];
      if (!repaint && shown_[index] == cell) {
        continue;
      }
      if (out.empty() && cursor_known_ && shown_cursor_.visible) {
        out += "\x1b[?25l";  // no cursor flying about while cells are written
        shown_cursor_.visible = false;
      }
      if (row == at_row && column > at_column && column - at_column <= 9) {
        out += "\x1b[";
        appendNumber(out, column - at_column);
        out += 'C';
      } else if (row != at_row || column != at_column) {
        out += "\x1b[";
        appendNumber(out, row + 1);
        out += ';';
        appendNumber(out, column + 1);
        out += 'H';
      }
      appendPen(out, cell);
      appendUtf8(out, cell.symbol);
      at_row = row;
      // Autowrap is off, but the last column leaves the cursor in a state best not relied on.
      at_column = column + 1 < size.columns ? column + 1 : -1;
    }
  }
  shown_ = frame_;
  const bool moved = at_row >= 0;
  if (!cursor_known_ || cursor_ != shown_cursor_ || (moved && cursor_.visible)) {
    if (cursor_.visible) {
      out += "\x1b[";
      appendNumber(out, cursor_.row + 1);
      out += ';';
      appendNumber(out, cursor_.column + 1);
      out += cursor_.block ? "H\x1b[1 q" : "H\x1b[3 q";
      out += "\x1b[?25h";
    } else if (!cursor_known_ || shown_cursor_.visible) {
      out += "\x1b[?25l";
    }
    shown_cursor_ = cursor_;
    cursor_known_ = true;
  }
  if (!out.empty()) {
    // Synchronized output: terminals that know it show the frame at once, others ignore it.
    out = "\x1b[?2026h" + out + "\x1b[?2026l";
  }
  return out;
}

}  // namespace zanfly
