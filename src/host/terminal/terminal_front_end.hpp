// The terminal front end: shows the emulated adapter in the text terminal zanfly was started
// from (graphics modes as the exact picture where the terminal shows pictures, else as text
// where the cells hold glyphs and block and braille symbols elsewhere) and reads keys from it,
// leaving the terminal exactly as it was found.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/front_end.hpp"

namespace zanfly {

// How graphics modes show: as cells (text and symbols), or as the exact picture through a pixel
// protocol (sixel, kitty's graphics protocol, or whichever the terminal shows: kitty where it
// answers the kitty graphics query or the environment names kitty, sixel where its device
// attributes include sixel graphics, else cells). Text modes always show as characters.
enum class TerminalPixels { kNone, kSixel, kKitty, kAuto };

// The symbol families graphics cells may be drawn with besides spaces and the four half blocks.
// The default is what every current terminal font has; sextants (Unicode 13) only some fonts
// and the terminals that draw them themselves (kitty).
struct TerminalSymbols {
  bool blocks = true;   // quadrants and eighth blocks
  bool braille = true;  // braille patterns
  bool sextants = false;
  friend bool operator==(const TerminalSymbols&, const TerminalSymbols&) = default;
};

// A comma-separated list of "blocks", "braille", "sextants", or "all"; empty when an item is none
// of these.
std::optional<TerminalSymbols> parseTerminalSymbols(std::string_view list);

// Whether standard input and output are both terminals.
bool terminalFrontEndAvailable();

// Why the terminal named by TERM cannot show zanfly (it cannot place the cursor: TERM=dumb or
// unset), as one line for the user that names the other displays; empty when it can.
std::string terminalFrontEndRefusal();

// Takes the terminal on standard input and output (raw keys, the alternate screen, the cursor
// hidden) until the front end's finish() or destruction, and on every signal that ends the
// process. Throws std::runtime_error with a one-line reason when there is no terminal.
// Open audio devices before calling this, so that their messages do not land on the screen.
// `symbols` empty: the default set, with sextants where the terminal is kitty.
std::unique_ptr<FrontEnd> makeTerminalFrontEnd(
    TerminalPixels pixels = TerminalPixels::kAuto,
    std::optional<TerminalSymbols> symbols = std::nullopt);

}  // namespace zanfly
