// Colours on the terminal: how many it shows (24-bit, 256, 16 or none, from the environment and
// from what the terminal answers at the start), which of its 16 colours comes nearest to each
// CGA colour, and the SGR parameters that select a CGA colour (0 to 15) as foreground or
// background. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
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

// What the terminal answered about its colours at the start.
struct ColorReplies {
  bool direct = false;  // it has direct colour: the RGB or Tc capability, or the pen kept one
  int colors = 0;       // its "colors" capability; 0 when it did not say
  std::array<std::optional<std::uint32_t>, 16> palette{};  // its colours 0 to 15, as 0xRRGGBB
};

// The depth to draw at: what the environment says (NO_COLOR and a COLORTERM that says 24-bit
// stand), raised to direct colour or 256 colours where the terminal answered that it has them.
ColorDepth colorDepthFromReplies(ColorDepth from_environment, const ColorReplies& replies);

// Whether the pen's state the terminal reported, after we set the foreground to the direct
// colour 1,2,3, still holds that colour ("38;2;1;2;3", "38:2::1:2:3", "38:2:0:1:2:3").
bool penHoldsDirectColor(std::string_view parameters);

// For each CGA colour (0 to 15), the ANSI colour (0 to 15) that shows it.
using AnsiMap = std::array<int, 16>;
// The usual one: CGA colour n as ANSI colour n, with red and blue swapped.
AnsiMap standardAnsiMap();
// The nearest colour of the terminal's own palette to each CGA colour, where the terminal told
// all 16; the usual map otherwise.
AnsiMap ansiMapOfPalette(const std::array<std::optional<std::uint32_t>, 16>& palette);

// The colour the terminal shows for CGA colour `color` selected at `depth` (0xRRGGBB): itself in
// direct colour, its xterm 256-colour entry, in 16 colours the entry of `palette` that `ansi`
// names; empty where that is not known (16 colours without the palette, no colour).
std::optional<std::uint32_t> shownRgb(ColorDepth depth, int color, const AnsiMap& ansi,
                                      const std::array<std::optional<std::uint32_t>, 16>& palette);

// The nearest of the xterm 256-colour palette's entries 16 to 255 to CGA colour `color`.
int nearest256(int color);

// The ANSI colour number (0 to 15) that shows CGA colour `color`: CGA counts blue, green, red
// by bits, ANSI red, green, blue.
int ansiOfCga(int color);

// Appends the SGR parameters (without CSI or the final "m") selecting CGA colour `color` as
// foreground (or background) at `depth`, e.g. "38;2;170;0;0"; nothing at kNoColor. In 16
// colours, `ansi` says which of the terminal's colours shows it.
void appendSgrColor(std::string& out, ColorDepth depth, int color, bool background,
                    const AnsiMap& ansi = standardAnsiMap());

}  // namespace zanfly
