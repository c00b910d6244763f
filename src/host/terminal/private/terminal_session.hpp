// The terminal session: takes the terminal for the front end and gives it back exactly as it was
// found, on every way out. Taking it saves the terminal modes and switches to raw input (no echo,
// no line editing; Ctrl-C, Ctrl-S, Ctrl-Z and Ctrl-\ arrive as keys; Enter as 13), the alternate
// screen, the host cursor hidden and autowrap off. Giving back undoes each, pops the keyboard
// protocol flags pushed and puts the saved modes back: in the destructor, and as an exit hook
// (host/command_process/exit_signals.hpp) for every signal whose default action ends the
// process. A stop sent from outside (SIGTSTP) gives the terminal back while the process is
// stopped (the keyboard flags popped); on continuing it is taken again (the flags pushed again)
// and redrawn, so that each push has exactly one pop. Stops and continues are handled on one thread
// of the session's own, in the order they came, so that the process is never stopped with the
// screen taken; continued in the background (`bg`) it leaves the terminal to the shell until it is
// brought to the front, and giving back from the background never stops it (SIGTTOU held).
// The exit hook only calls poll(), write(), fcntl() and tcsetattr() with bytes and modes
// prepared in advance. Every write waits at most a moment for a terminal that reads nothing.
//
// One session at a time: the signal handlers need the prepared state in one fixed place.
#pragma once

#include <sys/ioctl.h>

#include <chrono>
#include <optional>
#include <string_view>
#include <thread>

#include "host/command_process/exit_signals.hpp"
#include "host/terminal/private/terminal_size.hpp"
#include "host/unique_fd.hpp"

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
  // What wait() saw: a wake-up (the terminal's size changed, the process was continued after a
  // stop, or wake() was called), and input or its end on the input descriptor. The time set by
  // wakeAt() only ends the wait.
  struct Ready {
    bool woken = false;
    bool input = false;
  };
  // Waits at most `timeout_ms` (below 0: without end) for a wake-up and, when `with_input`, for
  // input. The wake-ups are an event counter that each wake() writes once and nobody reads: the
  // wait hears each write as it comes (edge-triggered), so a wake-up costs the reader no read.
  Ready wait(int timeout_ms, bool with_input);
  // Any thread, async-signal-safe: ends a wait() (one write on the event counter).
  void wake() const;
  // Any thread: a wait() under way or to come ends at `at` (steady clock) at the latest, as
  // does one that began before the call; nullopt takes the time back. One time at once: a new
  // one replaces it. Setting it wakes no one.
  void wakeAt(std::optional<std::chrono::steady_clock::time_point> at) const;
  // True when a full redraw is needed since the last call (a resize or a continue).
  bool takeWakeups();
  // The widest and tallest terminal used: a bigger one shows the grid in its top-left part.
  static constexpr int kMaxTerminalColumns = 1000;
  static constexpr int kMaxTerminalRows = 500;

  // The terminal's size now (80x25 when it cannot be told), at most the sizes above. Asked of
  // the terminal once, and again after each resize or continue. On one thread.
  TerminalSize size() const;
  // The terminal's size in pixels (width, height), 0x0 when it does not say.
  TerminalSize pixelSize() const;

  // Writes `bytes` to the screen, waiting a moment at most for a terminal that takes nothing
  // (what it has not taken then is dropped); false when not all went out (the terminal gone,
  // stalled, or lent to the shell while the process is stopped or in the background).
  bool write(std::string_view bytes) const;
  // Whether the terminal is ours now (not lent to the shell).
  bool taken() const;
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
  void endJobControl();
  // The terminal's window size as last asked; null when it does not say.
  const winsize* window() const;

  // The terminal opened again for the frames, non-blocking (-1: written through output_fd_).
  UniqueFd screen_fd_;
  mutable winsize window_{};
  mutable bool window_known_ = false;
  mutable unsigned window_changes_ = 0;
  UniqueFd wake_fd_;     // an event counter
  UniqueFd timer_fd_;    // the time wakeAt() set
  UniqueFd waiting_fd_;  // the epoll set wait() waits on: wake_fd_, timer_fd_, and input_fd_
                         // when asked
  bool input_waited_ = false;
  // The job-control thread's pipe: the signal handlers write, the thread reads. The write end
  // goes first, so that a thread still reading sees the pipe's end and returns.
  UniqueFd job_read_;
  std::jthread job_control_;  // handles stops and continues, one after the other
  UniqueFd job_write_;
  bool taken_ = false;
};

}  // namespace zanfly
