// The console's control events, Windows' counterpart of the signals that end a process. Ctrl-C
// and Ctrl-Break (where the console does not deliver them as keys), the console window closed,
// the user logging off and the system shutting down each ask the run to stop, once, in order;
// a second Ctrl-C or Ctrl-Break ends the process at once after the exit hooks. Windows calls the
// handler on a thread of its own, so the stop is asked for there. For the three that end the
// process whatever the handler does (close, log-off, shutdown), the handler waits for the run's
// end up to the grace Windows gives.
#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "host/command_process/exit_signals.hpp"
#include "host/windows/private/wide_text.hpp"

namespace zanfly {
namespace {

constexpr std::size_t kMaxHooks = 8;
// Windows ends a process 5 seconds after a close event; the run gets most of that.
constexpr DWORD kCloseGraceMs = 4000;

std::mutex hooks_mutex;
std::array<ExitHook, kMaxHooks> hooks{};

std::mutex stop_mutex;
std::function<void(int)> stop_handler;  // set while a StopSignals lives
std::atomic<int> stops_seen{0};
std::atomic<bool> stopped{false};

void runExitHooks() {
  std::array<ExitHook, kMaxHooks> copy{};
  {
    std::lock_guard lock(hooks_mutex);
    copy = hooks;
  }
  for (const ExitHook hook : copy) {
    if (hook != nullptr) {
      hook();
    }
  }
}

// The console event's number as the exit status counts it: the POSIX signal it stands for.
int signalOfEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: return 2;       // SIGINT
    case CTRL_BREAK_EVENT: return 21;  // SIGBREAK
    default: return 1;                 // SIGHUP: the console or the session is going away
  }
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  const int signal_number = signalOfEvent(event);
  if (stops_seen.fetch_add(1) == 0) {
    std::lock_guard lock(stop_mutex);
    if (stop_handler) {
      stop_handler(signal_number);
    }
  } else if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    runExitHooks();
    ::ExitProcess(static_cast<UINT>(128 + signal_number));
  }
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    for (DWORD waited = 0; waited < kCloseGraceMs && !stopped.load(); waited += 50) {
      ::Sleep(50);
    }
    runExitHooks();
  }
  return TRUE;
}

}  // namespace

void addExitHook(ExitHook hook) {
  std::lock_guard lock(hooks_mutex);
  if (std::find(hooks.begin(), hooks.end(), hook) != hooks.end()) {
    return;
  }
  if (auto free = std::find(hooks.begin(), hooks.end(), nullptr); free != hooks.end()) {
    *free = hook;
  }
}

void removeExitHook(ExitHook hook) {
  std::lock_guard lock(hooks_mutex);
  std::replace(hooks.begin(), hooks.end(), hook, ExitHook{nullptr});
}

ExitSignalHandling::ExitSignalHandling() = default;
ExitSignalHandling::~ExitSignalHandling() = default;

StopSignals::StopSignals(std::function<void(int signal_number)> on_stop) {
  {
    std::lock_guard lock(stop_mutex);
    stop_handler = std::move(on_stop);
  }
  stops_seen = 0;
  stopped = false;
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
  stopped = true;
  ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  std::lock_guard lock(stop_mutex);
  stop_handler = nullptr;
}

std::string signalName(int signal_number) {
  switch (signal_number) {
    case 1: return "the console closing";
    case 2: return "Ctrl-C";
    case 21: return "Ctrl-Break";
    default: return "signal " + std::to_string(signal_number);
  }
}

}  // namespace zanfly
