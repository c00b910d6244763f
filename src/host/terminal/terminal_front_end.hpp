// The terminal front end: shows the emulated adapter in the text terminal zanfly was started
// from (graphics modes included, as text where the cells hold glyphs and braille elsewhere) and
// reads keys from it, leaving the terminal exactly as it was found.
#pragma once

#include <memory>

#include "host/front_end.hpp"

namespace zanfly {

// Whether standard input and output are both terminals.
bool terminalFrontEndAvailable();

// Takes the terminal on standard input and output (raw keys, the alternate screen, the cursor
// hidden) until the front end's finish() or destruction, and on every signal that ends the
// process. Throws std::runtime_error with a one-line reason when there is no terminal.
// Open audio devices before calling this, so that their messages do not land on the screen.
std::unique_ptr<FrontEnd> makeTerminalFrontEnd();

}  // namespace zanfly
