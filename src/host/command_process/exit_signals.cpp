// The handler of every signal that would end the process, the exit hooks it runs, and the route
// of the stop signals to a stop of the run. Touches signals and one pipe; nothing else.
#include "host/command_process/exit_signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace zanfly {
namespace {

constexpr std::size_t kMaxHooks = 8;
constexpr int kMaxSignal = 65;  // above SIGRTMAX on every Linux

// What the handler needs, in the one place a signal handler can find it.
struct ExitSignalState {
  std::array<std::atomic<ExitHook>, kMaxHooks> hooks{};
  std::array<struct sigaction, kMaxSignal> previous{};
  std::array<bool, kMaxSignal> handled{};
  int users = 0;                 // main thread only
  std::atomic<int> stop_fd{-1};  // where the first stop signal is told; -1: no route
  std::atomic<bool> stop_told{false};
};
ExitSignalState g_exit;

// The signals whose default action ends the process, SIGKILL aside.
std::vector<int> terminatingSignals() {
  std::vector<int> signals{SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                           SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                           SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  for (int s = SIGRTMIN; s <= SIGRTMAX && s < kMaxSignal; ++s) {
    signals.push_back(s);
  }
  return signals;
}

bool isStopSignal(int signal_number) {
  return signal_number == SIGTERM || signal_number == SIGINT || signal_number == SIGHUP;
}

// A fault the processor raised: returning from the handler runs the faulting instruction again,
// which raises it again under the action put back.
bool isRaisedByFault(int signal_number, const siginfo_t* info) {
  const bool fault_signal = signal_number == SIGSEGV || signal_number == SIGBUS ||
                            signal_number == SIGFPE || signal_number == SIGILL ||
                            signal_number == SIGTRAP;
  return fault_signal && info != nullptr && info->si_code > 0;
}

void runExitHooks() {
  for (auto& slot : g_exit.hooks) {
    if (const ExitHook hook = slot.load()) {
      hook();
    }
  }
}

extern "C" void onTerminatingSignal(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  const int stop_fd = g_exit.stop_fd.load();
  if (isStopSignal(signal_number) && stop_fd >= 0 && !g_exit.stop_told.exchange(true)) {
    const auto byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const ssize_t written = ::write(stop_fd, &byte, 1);
    errno = saved_errno;
    return;
  }
  runExitHooks();
  if (isRaisedByFault(signal_number, info)) {
    // The action from before (a sanitizer's report, or the default) takes the fault when the
    // instruction runs again.
    ::sigaction(signal_number, &g_exit.previous[static_cast<std::size_t>(signal_number)], nullptr);
  } else {
    // Sent: the default action ends the process as the signal would have.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
    ::raise(signal_number);
  }
  errno = saved_errno;
}

void install() {
  struct sigaction action {};
  action.sa_sigaction = onTerminatingSignal;
  sigemptyset(&action.sa_mask);
  // SA_NODEFER: the signal raised again inside the handler is delivered at once.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  for (const int s : terminatingSignals()) {
    const auto index = static_cast<std::size_t>(s);
    ::sigaction(s, nullptr, &g_exit.previous[index]);
    const bool ignored = (g_exit.previous[index].sa_flags & SA_SIGINFO) == 0 &&
                         g_exit.previous[index].sa_handler == SIG_IGN;
    g_exit.handled[index] = !ignored;
    if (!ignored) {
      ::sigaction(s, &action, nullptr);
    }
  }
}

void uninstall() {
  for (const int s : terminatingSignals()) {
    const auto index = static_cast<std::size_t>(s);
    if (g_exit.handled[index]) {
      ::sigaction(s, &g_exit.previous[index], nullptr);
      g_exit.handled[index] = false;
    }
  }
}

}  // namespace

void addExitHook(ExitHook hook) {
  for (auto& slot : g_exit.hooks) {
    if (slot.load() == hook) {
      return;
    }
  }
  for (auto& slot : g_exit.hooks) {
    ExitHook empty = nullptr;
    if (slot.compare_exchange_strong(empty, hook)) {
      return;
    }
  }
}

void removeExitHook(ExitHook hook) {
  for (auto& slot : g_exit.hooks) {
    ExitHook expected = hook;
    slot.compare_exchange_strong(expected, nullptr);
  }
}

ExitSignalHandling::ExitSignalHandling() {
  if (g_exit.users++ == 0) {
    install();
  }
}

ExitSignalHandling::~ExitSignalHandling() {
  if (--g_exit.users == 0) {
    uninstall();
  }
}

StopSignals::StopSignals(std::function<void(int signal_number)> on_stop) {
  if (::pipe2(pipe_, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  // A byte 0 ends the watcher; any other is the number of the stop signal that came.
  watcher_ = std::jthread([this, on_stop = std::move(on_stop)] {
    for (;;) {
      unsigned char byte = 0;
      const ssize_t got = ::read(pipe_[0], &byte, 1);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0 || byte == 0) {
        return;
      }
      on_stop(byte);
    }
  });
  g_exit.stop_told.store(false);
  g_exit.stop_fd.store(pipe_[1]);
}

StopSignals::~StopSignals() {
  g_exit.stop_fd.store(-1);
  const unsigned char end = 0;
  [[maybe_unused]] const ssize_t written = ::write(pipe_[1], &end, 1);
  watcher_.join();
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

std::string signalName(int signal_number) {
  if (const char* name = ::sigabbrev_np(signal_number)) {
    return std::string("SIG") + name;
  }
  return "signal " + std::to_string(signal_number);
}

}  // namespace zanfly
