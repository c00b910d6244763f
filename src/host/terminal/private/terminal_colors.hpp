// Colours on the terminal: how many it shows (24-bit, 256, 16 or none, from the environment) and
// the SGR parameters that select a CGA colour (0 to 15) as foreground or background. Pure.
#pragma once

#include <string>
#include <string_view>

namespace zanfly {

// kNoColor: the terminal's own foreground and background only, with reverse video.
enum class ColorDepth { kTrueColor, k256, k16, kNoColor };

// From the values of NO_COLOR, COLORTERM and TERM (empty when unset): a NO_COLOR that is set
// and not empty means no colour; "truecolor" or "24bit" in COLORTERM mean 24-bit colour, a TERM
// naming 256 colours means 256, anything else 16.
ColorDepth colorDepthFromEnvironment(std::string_view no_color, std::string_view colorterm,
                                     std::string_view term);

// The nearest of the xterm 256-colour palette's entries 16 to 255 to CGA colour `color`.
int nearest256(int color);

// The ANSI colour number (0 to 15) that shows CGA colour `color`: CGA counts blue, green, red
// by bits, ANSI red, green, blue.
int ansiOfCga(int color);

// Appends the SGR parameters (without CSI or the final "m") selecting CGA colour `color` as
// foreground (or background) at `depth`, e.g. "38;2;170;0;0"; nothing at kNoColor.
void appendSgrColor(std::string& out, ColorDepth depth, int color, bool background);

}  // namespace zanfly
