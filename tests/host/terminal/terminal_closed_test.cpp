// A terminal that goes away ends the run as a closed window does, with the same exit status.
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/terminal/private/terminal_front_end_impl.hpp"
#include "host/window/private/sdl_window_front_end.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/keyboard_buffer.hpp"
#include "machine/machine_clock.hpp"

namespace zanfly {
namespace {

TEST(TerminalClosed, StopsTheRunWithTheStatusOfAClosedWindow) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  KeyboardBuffer keyboard;
  VirtualClock clock;
  CgaAdapter adapter;
  int status = -1;
  {
    TerminalFrontEnd front_end(slave, slave, ColorDepth::k16, TerminalPixels::kNone, false);
    front_end.attach(keyboard, clock);
    ::close(master);  // the terminal's window is closed
    for (int i = 0; i < 50 && !clock.stopRequested(); ++i) {
      front_end.pumpInput(std::chrono::milliseconds(100));
    }
    try {
      clock.throwIfStopped();
    } catch (const MachineStopped& stopped) {
      status = stopped.exitStatus();
    }
    front_end.finish(adapter.snapshot());
  }
  ::close(slave);
  EXPECT_EQ(status, SdlWindowFrontEnd::kClosedExitStatus);
}

}  // namespace
}  // namespace zanfly
