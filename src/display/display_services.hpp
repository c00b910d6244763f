// The display services: mode set-up and the start-up display, text output with its wrap and
// scroll rules, circle drawing, and the operations on the screen as a whole (mode, width,
// colours, clearing). They keep DisplayState and stand on the emulated CGA adapter; every
// refusal is run-time error 5.
#pragma once

#include <cstdint>
#include <optional>

#include "display/display_state.hpp"
#include "machine/cga_adapter.hpp"
#include "runtime/byte_string.hpp"

namespace zanfly {

class DisplayServices {
 public:
  // The adapter must outlive the services. initDisplay is not run here: the process start
  // calls it.
  explicit DisplayServices(CgaAdapter& adapter) : adapter_(adapter) {}
  DisplayServices(const DisplayServices&) = delete;
  DisplayServices& operator=(const DisplayServices&) = delete;

  const DisplayState& state() const { return state_; }
  // The record for writing, for tests that arrange a state the services reach only through
  // long sequences. The rest of the system changes it only through the services below.
  DisplayState& stateForTests() { return state_; }
  CgaAdapter& adapter() { return adapter_; }

  // ---- Display state (display_state.cpp) ----
  // Builds the record from the adapter at program start; scrolls once if the cursor is on the
  // bottom row. Leaves the screen contents alone.
  void initDisplay();
  // Puts the adapter's cursor back with the start-up shape and, when the mode differs, switches
  // back to the start-up mode (which clears the screen). No other field changes.
  void restoreStartupDisplay();
  // Changes the adapter's mode; false, changing nothing, when the adapter cannot show it. The
  // mode already in force changes nothing at all.
  bool switchAdapterMode(AdapterMode mode);
  // Loads the current mode's values, resets clip, origin and last point, hides the cursor.
  void setupMode();
  // Puts the adapter's cursor at the text cursor with the start-up cursor shape, shown or
  // hidden (for running a command, and for the end of the program).
  void placeAdapterCursor(bool visible);
  // No text or drawing colour chosen: `textColor` and `drawColor` 0 (at program start).
  void clearChosenColors();
  // The colours of the run-time error report: `textAttribute` 7 (light grey on black) and, in
  // a graphics mode, `textColor` 255, so that the report is drawn in the mode's highest colour.
  void useErrorReportColors();

  // ---- Text output (text_output.cpp) ----
  void locate(std::optional<std::int16_t> row, std::optional<std::int16_t> column);
  void printString(const ByteString& text);
  void writeText(const ByteString& text);
  void printNewline();
  void scrollTextWindow();

  // ---- Circles (circle_drawing.cpp) ----
  void drawCircle(std::int16_t x, std::int16_t y, float radius);

  // ---- Screen modes, colours and clearing (screen_modes.cpp) ----
  void setScreenMode(std::int16_t mode);
  void setWidth(std::int16_t width);
  void setColor(std::optional<std::int16_t> first, std::optional<std::int16_t> second,
                std::optional<std::int16_t> third);
  void clearScreen();

 private:
  // Text output inside one adapter edit, so that a whole text takes the lock once.
  void writeBytes(CgaAdapter::Edit& edit, const ByteString& text);
  void newline(CgaAdapter::Edit& edit);
  void scroll(CgaAdapter::Edit& edit);
  void drawCell(CgaAdapter::Edit& edit, std::uint8_t character);

  CgaAdapter& adapter_;
  DisplayState state_;
};

}  // namespace zanfly
