// Xlib's exit handler for the window's display, set and taken back. Xlib is reached through the
// library SDL already loaded, so that zanfly links no X library of its own and a host whose Xlib
// lacks the exit handler still runs (unwatched). An SDL built without X11 gives a watch that
// never watches.
#include "host/window/private/x_connection_watch.hpp"

#include <dlfcn.h>

#include <SDL_syswm.h>

#include <utility>

namespace zanfly {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

using SetExitHandler = void (*)(Display*, XIOErrorExitHandler, void*);
using SetIoErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
using ConnectionNumber = int (*)(Display*);

struct XlibCalls {
  SetExitHandler set_exit_handler = nullptr;
  SetIoErrorHandler set_io_error_handler = nullptr;
  ConnectionNumber connection_number = nullptr;
};

// Xlib's calls, from the copy already in the process; none when there is no such copy or it is
// older than the exit handler.
XlibCalls findXlib() {
  XlibCalls calls;
  void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) {
    return calls;
  }
  calls.set_exit_handler =
      reinterpret_cast<SetExitHandler>(::dlsym(library, "XSetIOErrorExitHandler"));
  calls.set_io_error_handler =
      reinterpret_cast<SetIoErrorHandler>(::dlsym(library, "XSetIOErrorHandler"));
  calls.connection_number =
      reinterpret_cast<ConnectionNumber>(::dlsym(library, "XConnectionNumber"));
  // The library stays loaded: SDL holds it too.
  ::dlclose(library);
  if (calls.set_exit_handler == nullptr || calls.set_io_error_handler == nullptr ||
      calls.connection_number == nullptr) {
    return {};
  }
  return calls;
}

// Instead of Xlib's default, which prints a line of its own about the broken connection: the
// run's end says why it stopped. Only ever set together with an exit handler that returns.
extern "C" int quietIoError(Display* /*display*/) {
  return 0;
}

Display* x11Display(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  return info.info.x11.display;
}

XIOErrorHandler g_previous_io_error = nullptr;

}  // namespace

XConnectionWatch::XConnectionWatch(SDL_Window* window, std::function<void()> on_lost)
    : on_lost_(std::move(on_lost)) {
  Display* display = x11Display(window);
  if (display == nullptr) {
    return;
  }
  const XlibCalls xlib = findXlib();
  if (xlib.set_exit_handler == nullptr) {
    return;
  }
  xlib.set_exit_handler(
      display, [](Display* lost, void* watch) { onLost(lost, watch); }, this);
  g_previous_io_error = xlib.set_io_error_handler(quietIoError);
  display_ = display;
  fd_ = xlib.connection_number(display);
}

XConnectionWatch::~XConnectionWatch() {
  if (display_ == nullptr) {
    return;
  }
  const XlibCalls xlib = findXlib();
  if (xlib.set_exit_handler == nullptr) {
    return;
  }
  // A null handler puts Xlib's default back.
  xlib.set_exit_handler(static_cast<Display*>(display_), nullptr, nullptr);
  xlib.set_io_error_handler(g_previous_io_error);
  g_previous_io_error = nullptr;
}

#else  // no X11 in this SDL: nothing to watch

XConnectionWatch::XConnectionWatch(SDL_Window* /*window*/, std::function<void()> on_lost)
    : on_lost_(std::move(on_lost)) {}

XConnectionWatch::~XConnectionWatch() = default;

#endif

void XConnectionWatch::onLost(void* /*display*/, void* watch) {
  auto& self = *static_cast<XConnectionWatch*>(watch);
  if (self.lost_) {
    return;
  }
  self.lost_ = true;
  if (self.on_lost_) {
    self.on_lost_();
  }
}

}  // namespace zanfly
