// The display state's own steps: initDisplay at program start, restoreStartupDisplay at its
// end, the two steps of every mode change, switchAdapterMode and setupMode, and the colour
// changes that the process makes at program start and for the error report.
#include <algorithm>

#include "display/display_services.hpp"

namespace zanfly {

namespace {

// Shapes the firmware reports in forms that cannot be given back as they stand.
StartupCursorShape correctedShape(AdapterMode mode, CursorShape shape, bool hidden) {
  StartupCursorShape recorded{shape, hidden};
  if (mode == kModeMonochromeText && shape == CursorShape{6, 7}) {
    recorded.shape = CursorShape{11, 12};
  } else if (shape == CursorShape{0, 103}) {
    recorded.shape = CursorShape{6, 7};
  }
  return recorded;
}

}  // namespace

void DisplayServices::initDisplay() {
  state_.textAttribute = 7;
  state_.adapterMode = adapter_.mode();
  state_.startupMode = state_.adapterMode;
  const CellPosition cursor = adapter_.cursorPosition();
  state_.cursorRow = static_cast<std::uint8_t>(cursor.row + 1);
  state_.cursorColumn = static_cast<std::uint8_t>(cursor.column + 1);
  state_.startupCursorShape =
      correctedShape(state_.adapterMode, adapter_.cursorShape(), adapter_.cursorHidden());
  setupMode();
  // The program starts with no text or drawing colour chosen.
  clearChosenColors();
  if (state_.cursorRow == state_.rows) {
    printNewline();
  }
}

void DisplayServices::placeAdapterCursor(bool visible) {
  const CellPosition at{state_.cursorRow - 1, std::max(int{state_.cursorColumn}, 1) - 1};
  adapter_.placeCursor(at, state_.startupCursorShape.shape, !visible);
}

void DisplayServices::clearChosenColors() {
  state_.textColor = 0;
  state_.drawColor = 0;
}

void DisplayServices::useErrorReportColors() {
  state_.textAttribute = 7;
  if (state_.graphics) {
    state_.textColor = 255;
  }
}

void DisplayServices::restoreStartupDisplay() {
  const CellPosition at{state_.cursorRow - 1, std::max(int{state_.cursorColumn}, 1) - 1};
  const StartupCursorShape& startup = state_.startupCursorShape;
  adapter_.placeCursor(at, startup.shape, startup.hidden);
  if (state_.adapterMode != state_.startupMode) {
    // The switch clears the screen and shows the cursor at the top-left corner.
    adapter_.setMode(state_.startupMode);
    state_.adapterMode = state_.startupMode;
  }
}

bool DisplayServices::switchAdapterMode(AdapterMode mode) {
  if (mode == state_.adapterMode) {
    return true;
  }
  if (!adapter_.setMode(mode)) {
    return false;
  }
  state_.adapterMode = mode;
  state_.textAttribute = 7;
  state_.cursorRow = 1;
  state_.cursorColumn = 1;
  return true;
}

void DisplayServices::setupMode() {
  const ModeValues values = modeValues(state_.adapterMode);
  state_.graphics = values.graphics;
  state_.maxColor = values.maxColor;
  state_.aspect = values.aspect;
  state_.aspectInverse = values.aspectInverse;
  state_.pixelWidth = values.pixelWidth;
  state_.pixelHeight = values.pixelHeight;
  state_.columns = values.columns;
  state_.rows = values.rows;
  state_.clipRect = ClipRect{0, static_cast<std::int16_t>(values.pixelWidth - 1), 0,
                             static_cast<std::int16_t>(values.pixelHeight - 1)};
  state_.origin = PixelPoint{0, 0};
  state_.lastPoint = PixelPoint{static_cast<std::int16_t>(values.pixelWidth / 2),
                                static_cast<std::int16_t>(values.pixelHeight / 2)};
  adapter_.setCursorHidden(true);
  state_.textColor = values.maxColor;
  state_.drawColor = values.maxColor;
}

}  // namespace zanfly
