// The screen a run leaves behind, in words: as DOS left the last screen to the prompt, what the
// program (or a command, or a run-time error report) wrote stays for the user to read after the
// end. Every front end says it its own way (the terminal on its normal screen, the window by
// staying open, headless on standard output).
#pragma once

#include <string>

#include "machine/cga_adapter.hpp"

namespace zanfly {

// The screen's text as UTF-8 lines, each ended by a line feed and without trailing blanks, from
// its first to its last row that shows anything; empty when it shows nothing (a clean end, whose
// start-up screen was cleared). Graphics modes are read glyph by glyph.
std::string lastScreenText(const AdapterSnapshot& last);

}  // namespace zanfly
