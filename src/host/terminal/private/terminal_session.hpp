// The terminal session: takes the terminal for the front end and gives it back exactly as it was
// found, on every way out. Taking it saves the terminal modes and switches to raw input (no echo,
// no line editing; Ctrl-C, Ctrl-S, Ctrl-Z and Ctrl-\ arrive as keys; Enter as 13), the alternate
// screen, the host cursor hidden and autowrap off. Giving back undoes each, turns any keyboard
// protocol off and puts the saved modes back: in the destructor, and from a signal handler for
// SIGTERM, SIGHUP, SIGINT and SIGQUIT sent from outside and for the crash signals, which then
// re-raises the signal with its default action. A stop sent from outside (SIGTSTP) gives the
// terminal back while the process is stopped; on continuing it is taken again and redrawn. The
// handler only calls poll(), write() and tcsetattr() with bytes and modes prepared in advance, and
// waits at most a moment for a terminal that reads nothing.
//
// One session at a time: the signal handlers need the prepared state in one fixed place.
#pragma once

#include <string_view>

#include "host/terminal/private/terminal_canvas.hpp"

namespace zanfly {

class TerminalSession {
 public:
  // Takes the terminal on `input_fd` (keys) and `output_fd` (the screen). Throws
  // std::runtime_error with a one-line reason when either is not a terminal or a session
  // already runs.
  TerminalSession(int input_fd, int output_fd);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  int inputFd() const { return input_fd_; }
  int outputFd() const { return output_fd_; }
  // Readable whenever the reader should look again: the terminal's size changed, the process
  // was continued after a stop (both need a full redraw), or wake() was called.
  int wakeFd() const { return wake_pipe_[0]; }
  // Any thread, async-signal-safe: makes wakeFd() readable.
  void wake() const;
  // Drains wakeFd(); true when a full redraw is needed since the last call.
  bool takeWakeups();
  // The terminal's size now (80x25 when it cannot be told).
  TerminalSize size() const;
  // The terminal's size in pixels (width, height), 0x0 when it does not say.
  TerminalSize pixelSize() const;

  // Writes all of `bytes` to the screen, retrying short writes; false when the terminal is
  // gone.
  bool write(std::string_view bytes) const;
  // The kitty keyboard protocol was turned on (flags pushed): giving back pops them.
  void keyboardProtocolPushed();
  // Gives the terminal back now (idempotent); the destructor does it otherwise.
  void giveBack();

 private:
  int input_fd_;
  int output_fd_;
  int wake_pipe_[2] = {-1, -1};
  bool taken_ = false;
};

}  // namespace zanfly
