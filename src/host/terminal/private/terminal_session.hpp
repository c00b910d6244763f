// The terminal session: takes the terminal for the front end and gives it back exactly as it was
// found, on every way out. Taking it saves the terminal modes and switches to raw input (no echo,
// no line editing; Ctrl-C, Ctrl-S, Ctrl-Z and Ctrl-\ arrive as keys; Enter as 13), the alternate
// screen, the host cursor hidden and autowrap off. Giving back undoes each, pops the keyboard
// protocol flags pushed and puts the saved modes back: in the destructor, and as an exit hook
// (host/command_process/exit_signals.hpp) for every signal whose default action ends the process. A
// stop sent from outside (SIGTSTP) gives the terminal back while the process is stopped (the
// keyboard flags popped); on continuing it is taken again (the flags pushed again) and redrawn, so
// that each push has exactly one pop. The handlers only call poll(), write() and tcsetattr() with
// bytes and modes prepared in advance, and wait at most a moment for a terminal that reads
// nothing.
//
// One session at a time: the signal handlers need the prepared state in one fixed place.
#pragma once

#include <string_view>

#include "host/command_process/exit_signals.hpp"
#include "host/terminal/private/terminal_size.hpp"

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
  // The widest and tallest terminal used: a bigger one shows the grid in its top-left part.
  static constexpr int kMaxTerminalColumns = 1000;
  static constexpr int kMaxTerminalRows = 500;

  // The terminal's size now (80x25 when it cannot be told), at most the sizes above.
  TerminalSize size() const;
  // The terminal's size in pixels (width, height), 0x0 when it does not say.
  TerminalSize pixelSize() const;

  // Writes all of `bytes` to the screen, retrying short writes; false when the terminal is
  // gone.
  bool write(std::string_view bytes) const;
  // Turns the kitty keyboard protocol on by writing `push` (a flags push of at most 32 bytes),
  // once: giving back pops the flags, taking back after a stop pushes them again. False when
  // nothing was pushed.
  bool pushKeyboardFlags(std::string_view push);
  // Gives the terminal back now (idempotent); the destructor does it otherwise.
  void giveBack();

 private:
  ExitSignalHandling exit_signals_;
  int input_fd_;
  int output_fd_;
  int wake_pipe_[2] = {-1, -1};
  bool taken_ = false;
};

}  // namespace zanfly
