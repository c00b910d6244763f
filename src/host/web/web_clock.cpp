// The page's clock and the machine's sleeps through the page's event loop.
#include "host/web/web_clock.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

namespace zanfly {

extern "C" {
// From the page's library (library_zanfly.js). Sleeps, through Asyncify, for `ms` milliseconds
// or until zanfly_web_request_wake(); `ms` 0 only lets the page run its pending tasks.
void zanfly_web_sleep(double ms);
// Wakes a sleeping machine once the page's current task is done.
void zanfly_web_request_wake();
// The page's clock in milliseconds: the audio device's once the sound runs, else
// performance.now; never going back.
double zanfly_web_now_ms();
}

WebClock::WebClock() : start_ms_(zanfly_web_now_ms()) {}

MachineTime WebClock::now() const {
  const double elapsed_ms = std::max(0.0, zanfly_web_now_ms() - start_ms_);
  // Whole nanoseconds: performance.now gives at best microseconds, and a double holds
  // nanoseconds exactly for more than a hundred days.
  return countsFromNanoseconds(static_cast<std::uint64_t>(std::floor(elapsed_ms * 1e6)));
}

void WebClock::sleepUntil(MachineTime deadline) {
  const MachineTime from = now();
  MachineTime until = std::min(deadline, from + kLongestSleepCounts);
  if (const std::optional<MachineTime> next = scheduler().nextDue()) {
    until = std::min(until, std::max(*next, from + kEventBatchCounts));
  }
  if (until <= from) {
    return;
  }
  const MachineTime counts = until - from;
  // Rounded up to whole microseconds, so that the wait never ends before `until`.
  const double ms = static_cast<double>((nanosecondsFromCounts(counts) + 999) / 1000) / 1000.0;
  sleeping_ = true;
  zanfly_web_sleep(ms);
  sleeping_ = false;
}

bool WebClock::waitFor(const std::function<bool()>& ready, MachineTime deadline) {
  for (;;) {
    throwIfStopped();
    const std::uint64_t seen = generation_;
    scheduler().runDue(now());
    if (ready()) {
      return true;
    }
    const MachineTime t = now();
    if (t >= deadline) {
      return false;
    }
    if (generation_ != seen) {
      continue;  // an event changed something while ready() was being looked at
    }
    sleepUntil(deadline);
  }
}

void WebClock::idle() {
  throwIfStopped();
  const MachineTime t = now();
  const bool tight = t - last_idle_ < kTightPollCounts;
  last_idle_ = t;
  scheduler().runDue(t);
  if (!tight) {
    tight_polls_ = 0;
    return;
  }
  // A key can arrive only while the machine sleeps: none came between the empty poll and here.
  if (++tight_polls_ < kPollsBeforeRest) {
    sleeping_ = true;
    zanfly_web_sleep(0);
    sleeping_ = false;
  } else {
    sleepUntil(kForever);
  }
  last_idle_ = now();
  throwIfStopped();
}

void WebClock::notify() {
  ++generation_;
  if (sleeping_) {
    zanfly_web_request_wake();
  }
}

}  // namespace zanfly
