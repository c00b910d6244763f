// Whether Linux has a screen for a window: an X or Wayland display named in the environment.
#include <cstdlib>

#include "host/window/window_front_end.hpp"

namespace zanfly {

bool graphicalDisplayAvailable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace zanfly
