// Taking and giving back the terminal, and the signal handlers that give it back on the way out.
// Touches termios, signals and the terminal's file descriptors; nothing else.
#include "host/terminal/private/terminal_session.hpp"
#include "host/terminal/private/terminal_sequences.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/command_process/exit_signals.hpp"
#include "host/messages/bounded_write.hpp"

namespace zanfly {
namespace {

// Pop the kitty keyboard protocol's flags we pushed (once for each push), reset the pen, end
// any synchronized update, autowrap on, the terminal's own cursor shape, the cursor shown, the
// main screen.
constexpr std::string_view kGiveBackWithPop =
    sequences::JoinedSequence<sequences::kKeyboardFlagsPop, sequences::kPenReset,
                              sequences::kSynchronizedEnd, sequences::kAutowrapOn,
                              sequences::kCursorShapeDefault, sequences::kCursorShown,
                              sequences::kAlternateScreenOff>::value;
constexpr std::string_view kGiveBack = kGiveBackWithPop.substr(sequences::kKeyboardFlagsPop.size());
// The longest push sequence kept for pushing again after a stop.
constexpr std::size_t kMaxPushBytes = 32;
// Alternate screen, cleared; cursor hidden; autowrap off.
constexpr std::string_view kTake =
    sequences::JoinedSequence<sequences::kAlternateScreenOn, sequences::kCursorHome,
                              sequences::kClearScreen, sequences::kCursorHidden,
                              sequences::kAutowrapOff>::value;

// Bytes on the job-control pipe.
constexpr char kStopCame = 't';
constexpr char kContinueCame = 'c';
constexpr char kJobControlEnds = 'q';

// What the signal handlers need, prepared before they can run. The only process-wide state of
// the terminal front end: a signal handler has nowhere else to find it.
struct GiveBackState {
  std::atomic<bool> active{false};  // the terminal is taken
  std::atomic<bool> open{false};    // a session runs (it may have lent the terminal out)
  std::atomic<bool> pushed{false};  // keyboard flags are pushed while the terminal is taken
  // Counts the resizes and the continues (after which the size may be another): the size is
  // asked again only when it moved.
  std::atomic<unsigned> size_changes{0};
  int input_fd = -1;
  int output_fd = -1;
  int wake_fd = -1;
  // A resize or a continue came since the reader last looked: the next frame is drawn whole.
  std::atomic<bool> redraw{false};
  int job_write_fd = -1;
  int output_flags = -1;  // the output descriptor's flags as found
  termios saved{};
  std::array<char, kMaxPushBytes> push{};
  std::size_t push_size = 0;
  struct sigaction previous_winch {};
  struct sigaction previous_stop {};
  struct sigaction previous_continue {};
  termios raw{};
};
GiveBackState g_state;

// What the terminal takes within kGiveBackWait_ms is written: a terminal that reads nothing
// more (a stalled connection) must not hold the process on its way out.
constexpr int kGiveBackWait_ms = 200;
// A frame waits this long for a terminal that takes nothing before it is dropped, so that a
// stop of the run is seen soon whatever the terminal does.
constexpr int kWriteWait_ms = 100;

void writeAll(int fd, std::string_view bytes) {
  writeWithin(fd, bytes, kGiveBackWait_ms);
}

// Changing the modes from the background raises SIGTTOU, whose default stops the process: a
// run in the background ended by `kill %1` would stay stopped on its way out. Held off while
// the modes go back (the terminal's own answer to a background process that does that).
class TerminalStopsHeld {
 public:
  TerminalStopsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTTOU);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~TerminalStopsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  TerminalStopsHeld(const TerminalStopsHeld&) = delete;
  TerminalStopsHeld& operator=(const TerminalStopsHeld&) = delete;

 private:
  sigset_t previous_{};
};

// Async-signal-safe: poll(), write(), fcntl(), sigprocmask and tcsetattr() only. The modes
// change at once rather than after the output drains, for the same reason. Keyboard flags
// pushed are popped (and pushed again when the terminal is taken back after a stop).
void restoreTerminal() {
  if (!g_state.active.exchange(false)) {
    return;
  }
  const TerminalStopsHeld held;
  writeAll(g_state.output_fd, g_state.pushed.load() ? kGiveBackWithPop : kGiveBack);
  ::tcsetattr(g_state.input_fd, TCSANOW, &g_state.saved);
}

// The exit hook: the terminal given back before a signal ends the process, its descriptor's
// flags as found (a signal that came in the middle of a bounded write left it non-blocking).
void restoreTerminalOnExit() {
  const int saved_errno = errno;
  restoreTerminal();
  if (g_state.output_flags >= 0) {
    ::fcntl(g_state.output_fd, F_SETFL, g_state.output_flags);
  }
  errno = saved_errno;
}

// Makes the wake counter readable: one write, whatever it held.
void wakeReader(int fd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

// A resize or a continue: a full redraw, told before the reader wakes.
void wakeReaderToRedraw() {
  g_state.redraw.store(true);
  wakeReader(g_state.wake_fd);
}

void tellJobControl(char byte) {
  [[maybe_unused]] const ssize_t written = ::write(g_state.job_write_fd, &byte, 1);
}

extern "C" void onResize(int) {
  const int saved_errno = errno;
  g_state.size_changes.fetch_add(1);
  wakeReaderToRedraw();
  errno = saved_errno;
}

// Whether this process is in the terminal's foreground: only then may it take the terminal.
bool inForeground() {
  // A terminal that is not this process's controlling terminal has no foreground to be in.
  const pid_t group = ::tcgetpgrp(g_state.input_fd);
  return group < 0 || group == ::getpgrp();
}

// Taken again after a stop: raw modes, the alternate screen, and a full redraw. Not from the
// background (`bg`): the shell keeps the terminal until the user brings the run to the front.
void retakeTerminal() {
  if (!g_state.open.load() || !inForeground() || g_state.active.exchange(true)) {
    return;
  }
  g_state.size_changes.fetch_add(1);
  ::tcsetattr(g_state.input_fd, TCSANOW, &g_state.raw);
  writeAll(g_state.output_fd, kTake);
  if (g_state.pushed.load()) {
    writeAll(g_state.output_fd, std::string_view(g_state.push.data(), g_state.push_size));
  }
  wakeReaderToRedraw();
}

// A stop and a continue, sent from outside (Ctrl-Z is a key here), are only told here; the one
// job-control thread handles them in the order they came, so that a stop that follows a
// continue at once never finds the terminal half taken.
extern "C" void onStop(int) {
  const int saved_errno = errno;
  tellJobControl(kStopCame);
  errno = saved_errno;
}

extern "C" void onContinue(int) {
  const int saved_errno = errno;
  tellJobControl(kContinueCame);
  errno = saved_errno;
}

// The stop: the terminal goes back to the shell while the process is stopped, and is taken
// again once it continues.
void stopForTheShell() {
  restoreTerminal();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, nullptr);
  ::raise(SIGTSTP);
  // Here once continued (or at once, where the system drops the stop of an orphaned group).
  stop.sa_handler = onStop;
  stop.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &stop, nullptr);
  retakeTerminal();
}

// Continued: after our own stop the terminal was taken again already. After a stop that could
// not be caught (SIGSTOP) the terminal was never given back, but the shell may have reset the
// modes: they and the screen are set again, with the keyboard flags, which were not popped,
// left as they are.
void continueFromTheShell() {
  if (g_state.open.load() && g_state.active.load() && inForeground()) {
    g_state.active.store(false);
    const bool pushed = g_state.pushed.exchange(false);
    retakeTerminal();
    g_state.pushed.store(pushed);
  } else {
    retakeTerminal();
  }
}

void runJobControl(int read_fd) {
  // This thread's own writes and mode changes never stop the process from the background.
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
  for (;;) {
    char byte = 0;
    const ssize_t got = ::read(read_fd, &byte, 1);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0 || byte == kJobControlEnds) {
      return;
    }
    if (byte == kStopCame) {
      stopForTheShell();
    } else if (byte == kContinueCame) {
      continueFromTheShell();
    }
  }
}

void installHandlers() {
  addExitHook(restoreTerminalOnExit);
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
  removeExitHook(restoreTerminalOnExit);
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

// The terminal `fd` shows, opened anew: a description of the file of this process's own, made
// non-blocking for good, so that writing a frame changes no mode of the one found (which the
// shell shares, and which must stay as it was). -1 where it cannot be opened so.
int openOwnScreen(int fd) {
  struct stat found {};
  if (::fstat(fd, &found) != 0 || !S_ISCHR(found.st_mode)) {
    return -1;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int own = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  struct stat opened {};
  if (own >= 0 &&
      (::fstat(own, &opened) != 0 || opened.st_rdev != found.st_rdev || ::isatty(own) == 0)) {
    ::close(own);
    return -1;
  }
  return own;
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
  wake_fd_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wake_fd_) {
    throw std::runtime_error(std::string("cannot make an event counter: ") + std::strerror(errno));
  }
  timer_fd_.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  waiting_fd_.reset(::epoll_create1(EPOLL_CLOEXEC));
  epoll_event woken{};
  woken.events = EPOLLIN | EPOLLET;
  woken.data.fd = wake_fd_.get();
  // Each expiry is an edge of its own: setting the timer again zeroes its count.
  epoll_event timed{};
  timed.events = EPOLLIN | EPOLLET;
  timed.data.fd = timer_fd_.get();
  if (!timer_fd_ || !waiting_fd_ ||
      ::epoll_ctl(waiting_fd_.get(), EPOLL_CTL_ADD, wake_fd_.get(), &woken) != 0 ||
      ::epoll_ctl(waiting_fd_.get(), EPOLL_CTL_ADD, timer_fd_.get(), &timed) != 0) {
    throw std::runtime_error(std::string("cannot wait for the terminal: ") + std::strerror(errno));
  }
  int job_pipe[2] = {-1, -1};
  if (::pipe2(job_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  job_read_.reset(job_pipe[0]);
  job_write_.reset(job_pipe[1]);
  // The job-control thread waits for its bytes; the handlers never wait to tell them.
  ::fcntl(job_read_.get(), F_SETFL, 0);
  g_state.input_fd = input_fd;
  g_state.output_fd = output_fd;
  g_state.wake_fd = wake_fd_.get();
  g_state.redraw.store(false);
  g_state.job_write_fd = job_write_.get();
  g_state.output_flags = ::fcntl(output_fd, F_GETFL);
  job_control_ = std::jthread([fd = job_read_.get()] { runJobControl(fd); });
  g_state.saved = saved;
  g_state.pushed.store(false);
  const termios raw = rawModes(saved);
  g_state.raw = raw;
  g_state.open.store(true);
  g_state.active.store(false);
  installHandlers();
  // From the background the run stops here, as any program that takes the terminal does, until
  // it is brought to the front; continued in the background instead (`bg`, or `kill %1`, which
  // continues it to end it), it runs with the terminal left to the shell until `fg`.
  if (!inForeground()) {
    ::kill(0, SIGTTOU);
  }
  retakeTerminal();
  wait(0, false);  // the first frame is drawn whole anyway
  takeWakeups();
  screen_fd_.reset(openOwnScreen(output_fd));
  taken_ = true;
}

TerminalSession::~TerminalSession() {
  giveBack();
}

void TerminalSession::endJobControl() {
  if (job_control_.joinable()) {
    // After the stops and continues told before it: they are handled first, in order.
    const char end = kJobControlEnds;
    while (::write(job_write_.get(), &end, 1) < 0 && errno == EINTR) {
    }
    job_control_.join();
  }
}

void TerminalSession::giveBack() {
  if (!taken_) {
    return;
  }
  taken_ = false;
  endJobControl();  // first: a stop it handles puts its own handler back
  removeHandlers();
  g_state.open.store(false);
  restoreTerminal();
}

bool TerminalSession::pushKeyboardFlags(std::string_view push) {
  if (push.size() > kMaxPushBytes || g_state.pushed.load() || !write(push)) {
    return false;
  }
  std::copy(push.begin(), push.end(), g_state.push.begin());
  g_state.push_size = push.size();
  g_state.pushed.store(true);
  return true;
}

void TerminalSession::wake() const {
  wakeReader(wake_fd_.get());
}

void TerminalSession::wakeAt(std::optional<std::chrono::steady_clock::time_point> at) const {
  itimerspec when{};  // all zero: disarmed
  if (at) {
    // The steady clock is CLOCK_MONOTONIC; a time already past still fires (at once).
    const auto since =
        std::max<std::chrono::nanoseconds>(at->time_since_epoch(), std::chrono::nanoseconds(1));
    when.it_value.tv_sec = static_cast<time_t>(since.count() / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(since.count() % 1'000'000'000);
  }
  ::timerfd_settime(timer_fd_.get(), TFD_TIMER_ABSTIME, &when, nullptr);
}

TerminalSession::Ready TerminalSession::wait(int timeout_ms, bool with_input) {
  if (with_input != input_waited_) {
    epoll_event input{};
    input.events = EPOLLIN;
    input.data.fd = input_fd_;
    if (::epoll_ctl(waiting_fd_.get(), with_input ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, input_fd_,
                    &input) == 0) {
      input_waited_ = with_input;
    }
  }
  std::array<epoll_event, 3> events{};
  const int count =
      ::epoll_wait(waiting_fd_.get(), events.data(), static_cast<int>(events.size()), timeout_ms);
  Ready ready;
  for (int i = 0; i < count; ++i) {
    const epoll_event& event = events[static_cast<std::size_t>(i)];
    if (event.data.fd == wake_fd_.get()) {
      ready.woken = true;
    } else if (event.data.fd == input_fd_ && input_waited_) {
      ready.input = event.events != 0;  // input, or the terminal gone
    }
  }
  return ready;
}

bool TerminalSession::takeWakeups() {
  // The reasons were told before the counter grew.
  return g_state.redraw.exchange(false);
}

const winsize* TerminalSession::window() const {
  const unsigned changes = g_state.size_changes.load();
  if (!window_known_ || changes != window_changes_) {
    window_changes_ = changes;  // taken before asking: a resize while it asks asks again
    window_known_ = ::ioctl(output_fd_, TIOCGWINSZ, &window_) == 0;
  }
  return window_known_ ? &window_ : nullptr;
}

TerminalSize TerminalSession::size() const {
  const winsize* known = window();
  if (known == nullptr || known->ws_col == 0 || known->ws_row == 0) {
    return TerminalSize{80, 25};
  }
  const winsize& window = *known;
  // A terminal larger than anyone's screen (65535x65535 can be set) is used from its top-left
  // corner only, so that the frames stay of a size that can be held and written.
  return TerminalSize{std::min<int>(window.ws_col, TerminalSession::kMaxTerminalColumns),
                      std::min<int>(window.ws_row, TerminalSession::kMaxTerminalRows)};
}

TerminalSize TerminalSession::pixelSize() const {
  const winsize* window = this->window();
  if (window == nullptr) {
    return TerminalSize{0, 0};
  }
  return TerminalSize{window->ws_xpixel, window->ws_ypixel};
}

bool TerminalSession::write(std::string_view bytes) const {
  // While the terminal is lent to the shell (stopped, or continued in the background) nothing
  // is drawn on it; the frame after the terminal is taken back is drawn whole.
  if (taken_ && !g_state.active.load()) {
    return false;
  }
  return screen_fd_ ? writeWithinNonBlocking(screen_fd_.get(), bytes, kWriteWait_ms)
                    : writeWithin(output_fd_, bytes, kWriteWait_ms);
}

bool TerminalSession::taken() const {
  return g_state.active.load();
}

}  // namespace zanfly
