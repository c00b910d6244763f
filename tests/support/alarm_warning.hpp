// The warning an alarm pass prints over its circle, as the program prints it, for the tests and
// benchmarks that draw the alarm's passes themselves.
#pragma once

#include "display/display_services.hpp"
#include "prank/screen_texts.hpp"

namespace zanfly::testing {

// The banner at row 12, column 25, three line ends, the text on row 15 and a line end (the
// cursor then stands at row 16, column 1).
inline void printAlarmWarning(DisplayServices& display) {
  display.locate(12, 25);
  display.printString(warningBanner());
  display.printNewline();
  display.printNewline();
  display.printNewline();
  display.printString(warningText());
  display.printNewline();
}

}  // namespace zanfly::testing
