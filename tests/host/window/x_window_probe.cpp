// A small X client for the window's end-to-end run and its benchmark: finds a top-level
// window by name, reads the colour of one of its pixels, asks it to close the way a window
// manager's close button does (WM_DELETE_WINDOW), or kills its client the way xkill does (the X
// server closes the connection that made the window). Keys are typed with xdotool.
//
//   x_window_probe find NAME TIMEOUT_MS          prints the window id once it is mapped
//   x_window_probe colour ID X Y                 prints the pixel's colour as RRGGBB
//   x_window_probe close ID                      sends WM_DELETE_WINDOW
//   x_window_probe kill ID                       XKillClient on the window's client
//   x_window_probe launch NAME -- COMMAND...     starts COMMAND, prints the milliseconds until
//                                                its window is mapped, then waits for it
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

bool isMappedWithName(Display* display, Window window, const std::string& name) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 ||
      attributes.map_state != IsViewable) {
    return false;
  }
  char* window_name = nullptr;
  if (XFetchName(display, window, &window_name) == 0 || window_name == nullptr) {
    return false;
  }
  const bool same = name == window_name;
  XFree(window_name);
  return same;
}

std::optional<Window> findWindow(Display* display, const std::string& name) {
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count) ==
      0) {
    return std::nullopt;
  }
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    if (isMappedWithName(display, children[i], name)) {
      found = children[i];
    }
  }
  if (children != nullptr) {
    XFree(children);
  }
  return found;
}

// Waits for the window, woken by the root window's structure events rather than a timer.
std::optional<Window> waitForWindow(Display* display, const std::string& name,
                                    std::chrono::milliseconds timeout) {
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (const auto window = findWindow(display, name)) {
      return window;
    }
    const auto left = give_up - std::chrono::steady_clock::now();
    if (left <= std::chrono::milliseconds(0)) {
      return std::nullopt;
    }
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
    }
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(display), &fds);
    // Property changes (the name) are not structure events: look again at least every 5 ms.
    timeval wait{0, 5000};
    select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &wait);
  }
}

int colour(Display* display, Window window, int x, int y) {
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) {
    std::fprintf(stderr, "x_window_probe: cannot read the window's pixels\n");
    return 1;
  }
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  std::printf("%06lX\n", pixel & 0xFFFFFF);
  return 0;
}

int close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  return 0;
}

int killClient(Display* display, Window window) {
  XKillClient(display, window);
  XSync(display, False);
  return 0;
}

int launch(Display* display, const std::string& name, char** command) {
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(command[0], command);
    std::_Exit(127);
  }
  const auto window = waitForWindow(display, name, std::chrono::seconds(30));
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  if (!window) {
    std::fprintf(stderr, "x_window_probe: no window named %s\n", name.c_str());
  } else {
    std::printf("%.1f\n", static_cast<double>(elapsed.count()) / 1000.0);
    std::fflush(stdout);
    close(display, *window);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return window && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  DisplayHandle display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "x_window_probe: no X display\n");
    return 2;
  }
  if (args.size() == 3 && args[0] == "find") {
    const auto window =
        waitForWindow(display.get(), args[1], std::chrono::milliseconds(std::atoi(argv[3])));
    if (!window) {
      return 1;
    }
    std::printf("%lu\n", *window);
    return 0;
  }
  if (args.size() == 4 && args[0] == "colour") {
    return colour(display.get(), std::strtoul(argv[2], nullptr, 0), std::atoi(argv[3]),
                  std::atoi(argv[4]));
  }
  if (args.size() == 2 && args[0] == "close") {
    return close(display.get(), std::strtoul(argv[2], nullptr, 0));
  }
  if (args.size() == 2 && args[0] == "kill") {
    return killClient(display.get(), std::strtoul(argv[2], nullptr, 0));
  }
  if (args.size() >= 4 && args[0] == "launch" && args[2] == "--") {
    return launch(display.get(), args[1], argv + 4);
  }
  std::fprintf(stderr, "usage: see the top of x_window_probe.cpp\n");
  return 2;
}
