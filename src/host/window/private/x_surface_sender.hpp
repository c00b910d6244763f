// Sending the changed parts of the window's surface to its X window without waiting for the X
// server. SDL's own update of a window surface waits for the server's answer at every present:
// the main thread sleeps and is woken once more for every picture. XPutImage copies the pixels
// into the connection at once, so that the surface may be drawn on again straight away and
// nothing is waited for. For a small part of the window (a ring of the alarm); the whole window
// (a resize, an exposure, another mode) goes through SDL's shared memory as before.
//
// Xlib is reached through the library SDL already loaded, as the connection watch does, so that
// zanfly links no X library of its own; with another video driver, an Xlib without the calls or
// a visual whose pixels are not the surface's 32-bit RGB, nothing is sent here (sends() is
// false) and SDL sends everything.
#pragma once

#include <SDL_video.h>

#include <vector>

namespace zanfly {

class XSurfaceSender {
 public:
  // Main thread, with the window open (and mapped).
  explicit XSurfaceSender(SDL_Window* window);
  ~XSurfaceSender();
  XSurfaceSender(const XSurfaceSender&) = delete;
  XSurfaceSender& operator=(const XSurfaceSender&) = delete;

  // Whether `surface` (the window's own) can be sent here.
  bool sends(const SDL_Surface* surface) const;
  // Sends `rects` of `surface` to the window and flushes the connection; returns at once.
  void send(const SDL_Surface* surface, const std::vector<SDL_Rect>& rects);

 private:
  void* display_ = nullptr;  // Xlib's Display; null: nothing is sent here
  unsigned long window_ = 0;
  void* gc_ = nullptr;
  void* visual_ = nullptr;
  int depth_ = 0;
};

}  // namespace zanfly
