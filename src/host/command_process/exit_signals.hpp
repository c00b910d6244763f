// The signals that would end this process. While handling is held (ExitSignalHandling), every
// signal whose default action ends the process (SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP,
// SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT,
// SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS and the real-time signals) first
// runs the exit hooks (the terminal given back, the running command's processes ended), then
// ends the process as the signal would have, so that its parent sees it end by that signal. A
// signal the process was started with ignored (nohup's SIGHUP) stays ignored.
//
// While a StopSignals lives, the first SIGTERM, SIGINT or SIGHUP does not end the process: it
// asks the run to stop (the program's end then comes in order: the command ended, the screen
// given back, recordings finished). A second one ends the process at once, as above.
//
// The handlers only call write(), kill(), sigaction(), raise() and the hooks, which must be
// async-signal-safe.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace zanfly {

// An async-signal-safe action for the last moments of a process ended by a signal.
using ExitHook = void (*)();

// Any thread. Up to eight hooks; adding one already there does nothing.
void addExitHook(ExitHook hook);
void removeExitHook(ExitHook hook);

// Main thread. The handlers are installed while at least one of these lives.
class ExitSignalHandling {
 public:
  ExitSignalHandling();
  ~ExitSignalHandling();
  ExitSignalHandling(const ExitSignalHandling&) = delete;
  ExitSignalHandling& operator=(const ExitSignalHandling&) = delete;
};

class StopSignals {
 public:
  // Main thread, one at a time. `on_stop` is called with the signal's number, on a thread of
  // this object's own (never inside the handler), for the first stop signal.
  explicit StopSignals(std::function<void(int signal_number)> on_stop);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  ExitSignalHandling handling_;
  int pipe_[2] = {-1, -1};
  std::jthread watcher_;
};

// The signal's name ("SIGTERM"), or "signal N".
std::string signalName(int signal_number);

}  // namespace zanfly
