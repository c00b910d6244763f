// What the page's tests look at beyond the canvas: the text on a screen (read back from its
// glyphs in the graphics modes, so that a command's output can be checked as words), and the
// forecast of the speaker for the program's first moments run on virtual time, for the audio
// worklet to render beside the native build's recording of the same moments.
#pragma once

#include <string>
#include <vector>

#include "machine/cga_adapter.hpp"
#include "machine/machine_time.hpp"

namespace zanfly {

// The screen's rows joined by "\n", trailing blanks cut. In a graphics mode each 8x8 cell is
// read as the code page 437 character whose glyph it shows in any one colour on colour 0, or
// "?" when it shows none.
std::string screenText(const AdapterSnapshot& screen);

// The program run on virtual time (no keys) until machine time `until`: the tone output's
// forecast as SpeakerOutbox's messages.
std::vector<double> programForecast(MachineTime until);

}  // namespace zanfly
