// The terminal front end: shows the emulated adapter in the text terminal zanfly was started
// from (graphics modes included, as text where the cells hold glyphs and braille elsewhere) and
// reads keys from it, leaving the terminal exactly as it was found.
#pragma once

#include <memory>

#include "host/front_end.hpp"

namespace zanfly {

// How graphics modes show: as text and braille cells, or as the exact picture through a pixel
// protocol (sixel, kitty's graphics protocol, or whichever the terminal shows: kitty where the
// environment names kitty, sixel where the terminal's device attributes include sixel graphics,
// else cells). Text modes always show as characters.
enum class TerminalPixels { kNone, kSixel, kKitty, kAuto };

// Whether standard input and output are both terminals.
bool terminalFrontEndAvailable();

// Takes the terminal on standard input and output (raw keys, the alternate screen, the cursor
// hidden) until the front end's finish() or destruction, and on every signal that ends the
// process. Throws std::runtime_error with a one-line reason when there is no terminal.
// Open audio devices before calling this, so that their messages do not land on the screen.
std::unique_ptr<FrontEnd> makeTerminalFrontEnd(TerminalPixels pixels = TerminalPixels::kNone);

}  // namespace zanfly
