// The console front end of zanfly.exe: the Windows console through its virtual-terminal mode
// (Windows 10 and later, Windows Terminal), drawn by the terminal canvas the Linux terminal front
// end uses (the cell picture and text in the CGA colours), keys from ReadConsoleInputW through
// the one keyboard model. Ctrl-C and Ctrl-Break are keys for the program (and the escape from a
// running command), as in the Linux terminal. The console's modes, code page, cursor and
// screen are given back on every end: finish(), the destructor, and the console's close event.
#pragma once

#include <memory>
#include <optional>

#include "host/front_end.hpp"
#include "host/terminal/terminal_front_end.hpp"

namespace zanfly {

// Throws std::runtime_error with a one-line reason when standard input and output are not a
// console, or the console has no virtual-terminal mode.
std::unique_ptr<FrontEnd> makeConsoleFrontEnd(std::optional<TerminalSymbols> symbols);

}  // namespace zanfly
