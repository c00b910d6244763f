// The window front end: the adapter's picture in an SDL window in the proportions of a 4:3 CGA
// monitor, the host keyboard as the PC keyboard, and the window's close button as the way out.
//
// Closing the window is this machine's Ctrl-Break that ends the program: the front end asks the
// machine clock to stop, the machine thread leaves the program at its next wait or key poll,
// and the launcher ends the process with exit status 0 (the program's status in every case)
// after a one-line notice that the window was closed. No key reaches the program for it.
//
// A lost X connection (the window killed with xkill, the X server gone) is a closed window too:
// the same stop in order (a running command ended, the recording finished up to that moment),
// the same exit status, the notice "the connection to the X display was lost". Nothing more is
// drawn, and the window's SDL objects are left to the process's end, since giving them back
// would talk to the dead display.
//
// Keys: the physical key gives the set-1 scan code, the host's text input the code page 437
// character; Ctrl, Alt and the function, cursor and editing keys give the PC's extended codes.
// Ctrl+Break itself leaves 0 and 0 in the keyboard buffer as on the PC, which the program takes
// like any other key. Alt+Enter switches between full screen and a window and types nothing.
// Host key repeat is the keyboard's typematic repeat; keys are let go when the window loses
// the focus.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "host/front_end.hpp"

namespace zanfly {

struct WindowOptions {
  // The window is 640*scale x 480*scale pixels; 0 picks the largest whole scale that fits the
  // screen (--scale N), which also bounds a scale given.
  int scale = 0;
  // Start in full screen (--fullscreen); Alt+Enter switches either way at any time.
  bool fullscreen = false;
  // Draw with SDL's software renderer even where an accelerated one exists (for tests and
  // for hosts whose accelerated drivers misbehave).
  bool software_renderer = false;
  std::string title = "zanfly";
};

// Thrown by makeWindowFrontEnd when no window can be opened (no display, no video driver);
// the message says why in plain words, for the launcher to print or to fall back on.
class WindowUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether this host has a screen to open a window on: an X or Wayland display named in the
// environment on Linux; always on Windows.
bool graphicalDisplayAvailable();

// Main thread. Starts SDL's video (only this front end ever does) and opens the window, which
// shows at once, black, until the first present().
std::unique_ptr<FrontEnd> makeWindowFrontEnd(const WindowOptions& options);

}  // namespace zanfly
