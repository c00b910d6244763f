// The machine clock: machine time, the scheduler, and the waits of the machine thread.
// Two sources implement it: virtual time here (deterministic), real time in host/.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

#include "machine/machine_time.hpp"
#include "machine/scheduler.hpp"

namespace zanfly {

// Thrown from a wait on the machine thread when the run was stopped from outside (a key script
// used up, a closed window, a signal). Not a run-time error of the program.
class MachineStopped : public std::runtime_error {
 public:
  explicit MachineStopped(const std::string& reason, int exit_status = 1)
      : std::runtime_error(reason), exit_status_(exit_status) {}
  // The status the process should exit with.
  int exitStatus() const { return exit_status_; }

 private:
  int exit_status_;
};

class MachineClock {
 public:
  MachineClock() = default;
  MachineClock(const MachineClock&) = delete;
  MachineClock& operator=(const MachineClock&) = delete;
  virtual ~MachineClock() = default;

  Scheduler& scheduler() { return scheduler_; }

  // Any thread. The current machine time.
  virtual MachineTime now() const = 0;

  // Machine thread only. Lets scheduled events run until `ready()` holds or machine time reaches
  // `deadline` (kForever for none); returns the last value of `ready()`. `ready` is called with
  // no clock lock held and must be cheap and thread-safe. Whatever makes `ready` true (an event,
  // another thread) must call notify() afterwards, or a real-time waiter sees it only at its
  // deadline. Throws MachineStopped when a stop was
  // requested, and when virtual time would have to wait for ever.
  virtual bool waitFor(const std::function<bool()>& ready, MachineTime deadline) = 0;

  // Machine thread only. Waits until machine time reaches `t`, running events meanwhile.
  void waitUntil(MachineTime t) {
    waitFor([] { return false; }, t);
  }

  // Machine thread only. A poll found nothing waiting: virtual time moves by a small fixed step;
  // real time may yield the processor for at most a millisecond, waking at once on notify().
  virtual void idle() = 0;

  // Any thread. Something a waiter may be waiting for has changed (a key arrived).
  virtual void notify() = 0;

  // Machine thread only. The machine thread is about to block outside the clock's own waits (a
  // command's console waiting for its program's output): what learns from a real-time clock's
  // waits that a burst of changes is over learns it here too.
  virtual void aboutToBlock() {}

  // Any thread but an event's. No event runs once this returns (a clock whose events run on a
  // thread of its own stops that thread); for the end of a run, before what events touch goes.
  virtual void shutDown() {}

  // Any thread. Ends the run at the machine thread's next wait, idle or stop check; the
  // process then exits with `exit_status`. The first request counts.
  void requestStop(const std::string& reason, int exit_status = 1);
  bool stopRequested() const { return stop_requested_.load(std::memory_order_acquire); }
  // Machine thread. Throws MachineStopped if a stop was requested.
  void throwIfStopped() const;

 private:
  Scheduler scheduler_;
  std::atomic<bool> stop_requested_{false};
  mutable std::mutex stop_mutex_;
  std::string stop_reason_;
  int stop_status_ = 1;
};

// Virtual time: moves only when the machine waits or idles, so a run is the same every time and
// takes no wall time. Events run on the machine thread, inside its waits.
class VirtualClock final : public MachineClock {
 public:
  // Machine time that one empty key poll takes (about 0.2 ms), so that a program that polls in
  // a loop still sees time pass.
  static constexpr MachineTime kIdleStepCounts = 256;

  struct Options {
    // A person types the keys (a terminal or a window shows the run): an empty poll while
    // nothing but watchers is due waits, with machine time standing still, until notify() or a
    // stop. Otherwise every empty poll moves machine time on.
    bool waits_for_input;
  };

  VirtualClock() = default;
  explicit VirtualClock(Options options) : waits_for_input_(options.waits_for_input) {}

  MachineTime now() const override { return now_.load(std::memory_order_acquire); }
  bool waitFor(const std::function<bool()>& ready, MachineTime deadline) override;
  void idle() override;
  void notify() override;

 private:
  void advanceTo(MachineTime t);
  void waitForInput();

  std::atomic<MachineTime> now_{0};
  bool waits_for_input_ = false;
  std::mutex input_mutex_;
  std::condition_variable input_arrived_;
  bool notified_ = false;
};

}  // namespace zanfly
