// Watching the window's X connection for its loss (the window killed with xkill, the X server
// gone). Xlib's own answer to a lost connection is exit(1) on the spot, inside whatever call
// found it: the recording would not be finished, nor the running command ended in order. While
// an XConnectionWatch lives, Xlib instead calls `on_lost` (once, on the thread whose X call found
// the loss, the main thread) and returns to its caller with the display marked unusable; every
// later call on that display then fails at once, without touching the dead connection.
//
// This needs Xlib's exit handler for a display (libX11 1.7 and later; Debian 12 has 1.8). With
// an older Xlib, or a window on another video driver than X11, the watch does nothing: Wayland's
// loss already comes through SDL as a closed window, and an older Xlib still exits (the exit
// hooks then end the running command).
#pragma once

#include <functional>

#include <SDL_video.h>

namespace zanfly {

class XConnectionWatch {
 public:
  // Main thread, once the window is open.
  XConnectionWatch(SDL_Window* window, std::function<void()> on_lost);
  ~XConnectionWatch();
  XConnectionWatch(const XConnectionWatch&) = delete;
  XConnectionWatch& operator=(const XConnectionWatch&) = delete;

  // Whether the connection is watched (the window is on X11 and Xlib can be told).
  bool watching() const { return display_ != nullptr; }
  // The connection's socket, readable when X has sent something (or the connection ended);
  // -1 when not watching.
  int connectionFd() const { return fd_; }

 private:
  static void onLost(void* display, void* watch);

  void* display_ = nullptr;  // Xlib's Display, for as long as it is watched
  int fd_ = -1;
  std::function<void()> on_lost_;
  bool lost_ = false;
};

}  // namespace zanfly
