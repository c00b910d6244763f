// The port every front end (terminal, window, headless) implements. The launcher's run loop
// calls it on the host's main thread while the machine thread runs the program.
#pragma once

#include <chrono>
#include <string>

#include "machine/cga_adapter.hpp"
#include "machine/keyboard_buffer.hpp"
#include "machine/machine_clock.hpp"

namespace zanfly {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Main thread, once, before the machine thread starts. The front end keeps the references
  // (they outlive it): keys go into `keyboard`; a request to quit goes to `clock.requestStop`.
  virtual void attach(KeyboardBuffer& keyboard, MachineClock& clock) = 0;

  // Main thread (or the machine thread, where presentsOnMachineThread()). Shows the adapter as
  // `snapshot` holds it. Called at most once per display refresh, and only when the adapter's
  // change counter moved (or the front end asked for a redraw through wantsRedraw). Must not
  // block for long: one write or one present.
  virtual void present(const AdapterSnapshot& snapshot) = 0;

  // Whether present() may also be called on the machine thread, at the end of one of its bursts
  // of drawing, while the main thread waits in pumpInput(): a picture due at once is then shown
  // by the wake-up that drew it, and the main thread is not woken for it. Such a front end
  // keeps present() and the handling of its input from overlapping, and ends its own
  // pumpInput() in time for what a present leaves it to do later (a frame owed).
  virtual bool presentsOnMachineThread() const { return false; }

  // Main thread. Waits at most `timeout` for host input and turns it into keys (or a stop
  // request). Returns early when input arrived. Must block, never spin.
  virtual void pumpInput(std::chrono::milliseconds timeout) = 0;

  // Any thread. Ends a pumpInput() wait at once (the program ended, a scripted key arrived), so
  // that the run loop may wait long while nothing happens.
  virtual void wake() {}

  // Main thread. True when the front end needs a present() although the adapter did not change
  // (a resized terminal, an exposed window, a blinking cursor).
  virtual bool wantsRedraw() { return false; }

  // Main thread, once, after the machine thread has ended, with the adapter's last state. The
  // front end gives back what it took (terminal modes, the window). The screen the program left,
  // when it shows text (lastScreenText), stays for the user as DOS left it for the next program:
  // on the terminal's normal screen, in the window until a key, a click or its close, on
  // standard output headless; a run stopped from outside (a stop request) leaves none.
  virtual void finish(const AdapterSnapshot& last) { (void)last; }

  // Main thread, after finish(): what the front end could not show during the run (a screen cut
  // to fit a small terminal), in a few words without a line end, for the one line said on the
  // normal screen after the end; empty when nothing.
  virtual std::string endNotice() { return {}; }
};

}  // namespace zanfly
