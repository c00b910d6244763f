// What the program tells its user on standard error: one line at a time, through one function,
// so that a path, a value or a key echoed in a message can never drive the terminal, and a
// terminal that has stopped reading can never hold the program at its end.
#pragma once

#include <string_view>

namespace zanfly {

// "zanfly: ", `line` through printableText (every control byte shown as \xNN), and a line end,
// on standard error, waiting at most a moment for a terminal that takes nothing (what it has
// not taken then is dropped). Any thread.
void printMessage(std::string_view line);

}  // namespace zanfly
