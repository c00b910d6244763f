// Taking and giving back the terminal, and the signal handlers that give it back on the way out.
// Touches termios, signals and the terminal's file descriptors; nothing else.
#include "host/terminal/private/terminal_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zanfly {
namespace {

// Turn the kitty keyboard protocol's pushed flags off, reset the pen, end any synchronized
// update, autowrap on, the terminal's own cursor shape, the cursor shown, the main screen.
constexpr std::string_view kGiveBackWithPop =
    "\x1b[<u\x1b[0m\x1b[?2026l\x1b[?7h\x1b[0 q\x1b[?25h\x1b[?1049l";
constexpr std::string_view kGiveBack = kGiveBackWithPop.substr(4);
// Alternate screen, cleared; cursor hidden; autowrap off.
constexpr std::string_view kTake = "\x1b[?1049h\x1b[H\x1b[2J\x1b[?25l\x1b[?7l";

// Bytes on the wake pipe: a resize, a continue after a stop, or a plain wake-up.
constexpr char kResized = 'r';
constexpr char kContinued = 'c';
constexpr char kWakeOnly = 'k';

constexpr std::array<int, 9> kSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                      SIGBUS,  SIGFPE, SIGILL, SIGABRT};

// What the signal handlers need, prepared before they can run. The only process-wide state of
// the terminal front end: a signal handler has nowhere else to find it.
struct GiveBackState {
  std::atomic<bool> active{false};  // the terminal is taken
  std::atomic<bool> open{false};    // a session runs (it may have lent the terminal out)
  std::atomic<bool> pushed{false};
  int input_fd = -1;
  int output_fd = -1;
  int wake_write_fd = -1;
  termios saved{};
  std::array<struct sigaction, kSignals.size()> previous{};
  struct sigaction previous_winch {};
  struct sigaction previous_stop {};
  struct sigaction previous_continue {};
  termios raw{};
};
GiveBackState g_state;

// Writes what the terminal takes within kGiveBackWait_ms: a terminal that reads nothing more
// (a stalled connection) must not hold the process on its way out.
constexpr int kGiveBackWait_ms = 200;

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    pollfd writable{fd, POLLOUT, 0};
    if (::poll(&writable, 1, kGiveBackWait_ms) <= 0 || (writable.revents & POLLOUT) == 0) {
      return;
    }
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Async-signal-safe: poll(), write() and tcsetattr() only. The modes change at once rather than
// after the output drains, for the same reason.
void restoreTerminal() {
  if (!g_state.active.exchange(false)) {
    return;
  }
  writeAll(g_state.output_fd, g_state.pushed.load() ? kGiveBackWithPop : kGiveBack);
  ::tcsetattr(g_state.input_fd, TCSANOW, &g_state.saved);
}

extern "C" void onFatalSignal(int signal_number) {
  const int saved_errno = errno;
  restoreTerminal();
  // SA_RESETHAND put the default action back and SA_NODEFER leaves the signal unblocked:
  // raising it again ends the process as the signal would have.
  ::raise(signal_number);
  errno = saved_errno;
}

void wakeReader(char byte) {
  [[maybe_unused]] const ssize_t written = ::write(g_state.wake_write_fd, &byte, 1);
}

extern "C" void onResize(int) {
  const int saved_errno = errno;
  wakeReader(kResized);
  errno = saved_errno;
}

// Taken again after a stop: raw modes, the alternate screen, and a full redraw.
void retakeTerminal() {
  if (!g_state.open.load() || g_state.active.exchange(true)) {
    return;
  }
  ::tcsetattr(g_state.input_fd, TCSANOW, &g_state.raw);
  writeAll(g_state.output_fd, kTake);
  wakeReader(kContinued);
}

// A stop sent from outside (Ctrl-Z is a key here): the terminal goes back to the shell while
// the process is stopped, and is taken again when it continues.
extern "C" void onStop(int) {
  const int saved_errno = errno;
  restoreTerminal();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, nullptr);
  // The handler runs with SIGTSTP blocked: unblock it so that raising it stops us now.
  sigset_t stop_only;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &stop_only, nullptr);
  ::raise(SIGTSTP);
  // Here once continued.
  stop.sa_handler = onStop;
  ::sigaction(SIGTSTP, &stop, nullptr);
  retakeTerminal();
  errno = saved_errno;
}

// Continued after a stop that could not be caught (SIGSTOP): the shell may have reset the
// modes; take the terminal again.
extern "C" void onContinue(int) {
  const int saved_errno = errno;
  if (g_state.open.load()) {
    g_state.active.store(false);
    retakeTerminal();
  }
  errno = saved_errno;
}

void installHandlers() {
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], nullptr, &g_state.previous[i]);
    // A signal the user's shell ignores (nohup's SIGHUP) stays ignored.
    if (g_state.previous[i].sa_handler != SIG_IGN) {
      ::sigaction(kSignals[i], &action, nullptr);
    }
  }
  struct sigaction winch {};
  winch.sa_handler = onResize;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &winch, &g_state.previous_winch);
  struct sigaction stop {};
  stop.sa_handler = onStop;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &stop, &g_state.previous_stop);
  struct sigaction resume {};
  resume.sa_handler = onContinue;
  sigemptyset(&resume.sa_mask);
  resume.sa_flags = SA_RESTART;
  ::sigaction(SIGCONT, &resume, &g_state.previous_continue);
}

void removeHandlers() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &g_state.previous[i], nullptr);
  }
  ::sigaction(SIGWINCH, &g_state.previous_winch, nullptr);
  ::sigaction(SIGTSTP, &g_state.previous_stop, nullptr);
  ::sigaction(SIGCONT, &g_state.previous_continue, nullptr);
}

termios rawModes(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // No flow control, Enter stays 13, all eight bits of each byte.
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  modes.c_cflag |= CS8;
  // Output post-processing stays as it was: frames position every row themselves and never
  // write a line end.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

}  // namespace

TerminalSession::TerminalSession(int input_fd, int output_fd)
    : input_fd_(input_fd), output_fd_(output_fd) {
  if (::isatty(input_fd) == 0 || ::isatty(output_fd) == 0) {
    throw std::runtime_error(
        "the terminal front end needs a terminal on standard input and output");
  }
  if (g_state.open.load()) {
    throw std::runtime_error("the terminal is already taken");
  }
  termios saved{};
  if (::tcgetattr(input_fd, &saved) != 0) {
    throw std::runtime_error(std::string("cannot read the terminal's modes: ") +
                             std::strerror(errno));
  }
  if (::pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  g_state.input_fd = input_fd;
  g_state.output_fd = output_fd;
  g_state.wake_write_fd = wake_pipe_[1];
  g_state.saved = saved;
  g_state.pushed.store(false);
  const termios raw = rawModes(saved);
  g_state.raw = raw;
  g_state.open.store(true);
  g_state.active.store(true);
  installHandlers();
  ::tcsetattr(input_fd, TCSANOW, &raw);
  write(kTake);
  taken_ = true;
}

TerminalSession::~TerminalSession() {
  giveBack();
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
}

void TerminalSession::giveBack() {
  if (!taken_) {
    return;
  }
  taken_ = false;
  g_state.open.store(false);
  restoreTerminal();
  removeHandlers();
}

void TerminalSession::keyboardProtocolPushed() {
  g_state.pushed.store(true);
}

void TerminalSession::wake() const {
  const char byte = kWakeOnly;
  [[maybe_unused]] const ssize_t written = ::write(wake_pipe_[1], &byte, 1);
}

bool TerminalSession::takeWakeups() {
  bool redraw = false;
  std::array<char, 64> bytes{};
  ssize_t count = 0;
  while ((count = ::read(wake_pipe_[0], bytes.data(), bytes.size())) > 0) {
    for (ssize_t i = 0; i < count; ++i) {
      redraw = redraw || bytes[static_cast<std::size_t>(i)] != kWakeOnly;
    }
  }
  return redraw;
}

TerminalSize TerminalSession::size() const {
  winsize window{};
  if (::ioctl(output_fd_, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0) {
    return TerminalSize{80, 25};
  }
  return TerminalSize{window.ws_col, window.ws_row};
}

TerminalSize TerminalSession::pixelSize() const {
  winsize window{};
  if (::ioctl(output_fd_, TIOCGWINSZ, &window) != 0) {
    return TerminalSize{0, 0};
  }
  return TerminalSize{window.ws_xpixel, window.ws_ypixel};
}

bool TerminalSession::write(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t written = ::write(output_fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace zanfly
