// Real time: machine time follows the host's monotonic clock. A timer thread runs scheduled
// events at their real times; the machine thread's waits block on a condition variable and wake
// at their deadline or on notify(), which an event that changes what a waiter waits for calls.
// Nothing spins and nothing wakes on a period of its own: the timer thread sleeps until the
// next event is due, and a program polling the keyboard in a loop sleeps until a key, a stop
// request or an event's notify() (anything else it cannot see).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "machine/machine_clock.hpp"

namespace zanfly {

// The host duration of a stretch of machine time, rounded up (a wait never ends early).
constexpr std::chrono::nanoseconds hostDurationOf(MachineTime counts) {
  return std::chrono::nanoseconds(nanosecondsFromCounts(counts));
}
// The front ends' refresh pace: one display refresh of the machine, in host time.
constexpr std::chrono::nanoseconds displayRefreshInterval() {
  return hostDurationOf(kDisplayRefreshCounts);
}

class RealClock final : public MachineClock {
 public:
  // Key polls closer together than this count as a program polling in a loop. A single poll
  // between other work returns at once.
  static constexpr std::chrono::microseconds kTightPoll{1000};
  // The first tight polls after a wait each pause for at most kTightPoll (a pass of the alarm
  // polls the keyboard too, and runs on at once until the tone queue is full); a loop that
  // goes on polling with no wait between is a program waiting for a key, and sleeps until
  // something it can see changes.
  static constexpr int kPausingPolls = 64;

  // The threads whose sleeps the test hook reports.
  enum class Sleeper { kMachine, kTimer };
  // How often each thread came back from a sleep (for tests and benchmarks: wake-ups are
  // counted here, not timed).
  struct WakeUps {
    std::uint64_t machine = 0;
    std::uint64_t timer = 0;
  };

  // Machine time 0 is now. Starts the timer thread.
  RealClock();
  // Stops and joins the timer thread; events not yet due never run.
  ~RealClock() override;

  // Stops and joins the timer thread.
  void shutDown() override;

  MachineTime now() const override;
  bool waitFor(const std::function<bool()>& ready, MachineTime deadline) override;
  void idle() override;
  void notify() override;

  WakeUps wakeUps() const;
  // For tests, set before the clock is used: called on the sleeping thread (clock lock held,
  // so it must only signal) just before each sleep, with whether the sleep has a deadline.
  void setSleepHook(std::function<void(Sleeper, bool has_deadline)> hook);
  // Once, before the machine runs (or with the machine stopped): `hook` is called on the
  // waiting thread, with no lock held, whenever it is about to wait (a wait that may block, an
  // idle key poll). It must only signal. A front end learns from it that a burst of changes is
  // over.
  void setBeforeWait(std::function<void()> hook) { before_wait_ = std::move(hook); }

 private:
  using HostClock = std::chrono::steady_clock;

  HostClock::time_point hostTimeOf(MachineTime t) const;
  void runTimer(std::stop_token stop);
  void aboutToSleep(Sleeper who, bool has_deadline);

  const HostClock::time_point start_;
  mutable std::mutex mutex_;
  std::condition_variable_any timer_wake_;
  std::condition_variable waiter_wake_;
  std::uint64_t generation_ = 0;  // counts notifications, so that no wake-up is missed
  bool timer_recheck_ = false;
  HostClock::time_point last_idle_{};
  int tight_polls_ = 0;  // tight polls since the last wait
  WakeUps wake_ups_;
  std::function<void(Sleeper, bool)> sleep_hook_;
  std::function<void()> before_wait_;
  std::jthread timer_;
};

}  // namespace zanfly
