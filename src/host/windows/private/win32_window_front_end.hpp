// zanfly.exe's window: the adapter's indexed picture in a Win32 window at 4:3 (the one fit,
// monitorAreaWithin), scaled nearest-neighbour by StretchDIBits from an 8-bit DIB whose colour
// table is the picture's palette, the border's colour around it; keys from the window's key
// messages through the one keyboard model; Alt+Enter switches between full screen and a window
// and types nothing; closing the window stops the run, which ends with status 0 after the
// notice "the window was closed", as on Linux.
#pragma once

#include <memory>

#include "host/front_end.hpp"
#include "host/window/window_front_end.hpp"

namespace zanfly {

// Main thread. Throws WindowUnavailable when no window can be made.
std::unique_ptr<FrontEnd> makeWin32WindowFrontEnd(const WindowOptions& options);

}  // namespace zanfly
