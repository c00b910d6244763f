// Text output at the text cursor: locate, printString with its fit rule, writeText with its
// wrap and the pending-scroll state, printNewline and the scroll of the text window (rows 1 to
// rows - 1; the bottom row never scrolls). Every byte is a glyph; none is a control code.
#include "display/display_services.hpp"
#include "runtime/run_time_error.hpp"

namespace zanfly {

void DisplayServices::locate(std::optional<std::int16_t> row, std::optional<std::int16_t> column) {
  if (row && (*row < 1 || *row > state_.rows)) {
    raiseError(kErrorIllegalCall);
  }
  if (column && (*column < 1 || *column > state_.columns)) {
    raiseError(kErrorIllegalCall);
  }
  if (row) {
    state_.cursorRow = static_cast<std::uint8_t>(*row);
  }
  if (column) {
    state_.cursorColumn = static_cast<std::uint8_t>(*column);
  }
}

void DisplayServices::printString(const ByteString& text) {
  const std::size_t length = text.size();
  const std::size_t column = state_.cursorColumn;
  // A text that fits on one line but not in what is left of this one starts on the next.
  if (column != 0 && length >= 1 && length <= state_.columns &&
      column + length - 1 > state_.columns) {
    printNewline();
  }
  writeText(text);
}

void DisplayServices::writeText(const ByteString& text) {
  if (text.empty()) {
    return;
  }
  CgaAdapter::Edit edit(adapter_);
  writeBytes(edit, text);
}

void DisplayServices::printNewline() {
  CgaAdapter::Edit edit(adapter_);
  newline(edit);
}

void DisplayServices::scrollTextWindow() {
  CgaAdapter::Edit edit(adapter_);
  scroll(edit);
}

void DisplayServices::writeBytes(CgaAdapter::Edit& edit, const ByteString& text) {
  if (state_.cursorColumn == 0) {
    scroll(edit);
  }
  const std::size_t count = text.size();
  for (std::size_t i = 0; i < count; ++i) {
    drawCell(edit, text[i]);
    ++state_.cursorColumn;
    if (state_.cursorColumn <= state_.columns) {
      continue;
    }
    state_.cursorColumn = 1;
    ++state_.cursorRow;
    if (state_.cursorRow < state_.rows) {
      continue;
    }
    // Wrapped off the last row of the text window, or off the bottom row.
    state_.cursorRow = static_cast<std::uint8_t>(state_.rows - 1);
    if (i + 1 < count) {
      scroll(edit);
    } else {
      state_.cursorColumn = 0;
    }
  }
}

void DisplayServices::newline(CgaAdapter::Edit& edit) {
  if (state_.cursorColumn == 0) {
    scroll(edit);
  }
  state_.cursorColumn = 1;
  ++state_.cursorRow;
  if (state_.cursorRow >= state_.rows) {
    state_.cursorRow = static_cast<std::uint8_t>(state_.rows - 1);
    scroll(edit);
  }
}

void DisplayServices::scroll(CgaAdapter::Edit& edit) {
  // The window is rows 1 to rows - 1, that is adapter rows 0 to rows - 2.
  edit.scrollRowsUp(0, state_.rows - 2, state_.textAttribute);
  state_.cursorRow = static_cast<std::uint8_t>(state_.rows - 1);
  state_.cursorColumn = 1;
}

void DisplayServices::drawCell(CgaAdapter::Edit& edit, std::uint8_t character) {
  const int row = state_.cursorRow - 1;
  const int column = state_.cursorColumn - 1;
  if (state_.graphics) {
    edit.drawGlyph(row, column, character,
                   static_cast<std::uint8_t>(state_.textColor & state_.maxColor));
  } else {
    edit.setCell(row, column, TextCell{character, state_.textAttribute});
  }
}

}  // namespace zanfly
