// Real time: machine time moves only where the program waits, exactly as under virtual time, and
// each wait sleeps until the host's steady clock reaches the machine time it ends at. The host's
// own delays (start-up, a terminal's probes, a slow write, a window being mapped) never move
// machine time: a stalled host only falls behind and then catches up, so a live run and the
// --fast replay of its keys go through the same machine times.
//
// Nothing spins and nothing wakes on a period of its own: the machine thread sleeps until the
// next event is due, and a program polling the keyboard in a loop sleeps until a key, a stop, or
// the next event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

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

// The host's steady clock as the machine's pace. Machine time 0 is the moment of the machine's
// first sleep (what the host does before it moves nothing).
class SteadyPace final : public HostPace {
 public:
  // A host this far behind a sleep's machine time drops the lag instead of catching up with it
  // (a process stopped for a while, a disk stalled for long). Shorter delays are made up, so
  // that over any length of run the pace stays the machine's.
  static constexpr MachineTime kCatchUpCounts = kTimerInputHz / 4;

  // How often the machine thread came back from a sleep (for tests and benchmarks: wake-ups
  // are counted here, not timed). No other thread sleeps here.
  struct WakeUps {
    std::uint64_t machine = 0;
  };

  MachineTime present() const override;
  std::uint64_t wakes() const override;
  void sleepUntil(MachineTime t, std::uint64_t seen) override;
  void wake() override;

  WakeUps wakeUps() const;
  // For tests, set before the clock is used: called on the sleeping thread (lock held, so it
  // must only signal) just before each sleep, with whether the sleep has a deadline.
  void setSleepHook(std::function<void(bool has_deadline)> hook);

 private:
  using HostClock = std::chrono::steady_clock;

  MachineTime presentLocked(HostClock::time_point at) const;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool started_ = false;
  HostClock::time_point origin_{};  // the host's time of machine time 0
  std::uint64_t wakes_ = 0;
  WakeUps wake_ups_;
  std::function<void(bool)> sleep_hook_;
};

class RealClock final : public VirtualClock {
 public:
  RealClock() : VirtualClock(pace_) {}
  // The pace goes before the clock's scheduler: nothing may wake it from here on.
  ~RealClock() override { scheduler().setOnScheduled({}); }
  RealClock(const RealClock&) = delete;
  RealClock& operator=(const RealClock&) = delete;

  // The machine time of the host's present (tests and figures).
  MachineTime present() const { return pace_.present(); }
  // See VirtualClock::setLead.
  void setLead(MachineTime counts) { VirtualClock::setLead(counts); }
  SteadyPace::WakeUps wakeUps() const { return pace_.wakeUps(); }
  // See SteadyPace::setSleepHook.
  void setSleepHook(std::function<void(bool has_deadline)> hook) {
    pace_.setSleepHook(std::move(hook));
  }
  // See VirtualClock::setBeforeSleep.
  void setBeforeWait(std::function<void()> hook) { setBeforeSleep(std::move(hook)); }

 private:
  // Built before the clock uses it: the base keeps only its address.
  SteadyPace pace_;
};

}  // namespace zanfly
