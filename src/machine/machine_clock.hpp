// The machine clock: machine time, the scheduler, and the waits of the machine thread.
// Two sources implement it: virtual time here (deterministic), real time in host/.
#pragma once

#include <atomic>
#include <cstdint>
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

  // Any thread. The current machine time: where the machine thread stands.
  virtual MachineTime now() const = 0;
  // Any thread. The machine time that the host's present stands for, never past a time whose
  // changes may still come (a sink that plays the speaker a little behind it finds everything
  // recorded); behind now() while the machine runs ahead of the present. Virtual time: now().
  virtual MachineTime hostNow() const { return now(); }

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

  // Once, before the machine runs. `hook` runs on the machine thread at the end of every wait
  // and idle, at the machine time the wait ended: what the host typed meanwhile enters the
  // machine there (the keyboard's admitTyped()), at a time that a replay reproduces.
  void setAtWaitEnd(std::function<void()> hook) { at_wait_end_ = std::move(hook); }

  // Any thread but an event's. No event runs once this returns (a clock whose events run on a
  // thread of its own stops that thread); for the end of a run, before what events touch goes.
  virtual void shutDown() {}

  // Any thread. Ends the run at the machine thread's next wait, idle or stop check; the
  // process then exits with `exit_status`. The first request counts.
  void requestStop(const std::string& reason, int exit_status = 1);
  bool stopRequested() const { return stop_requested_.load(std::memory_order_acquire); }
  // Machine thread. Throws MachineStopped if a stop was requested.
  void throwIfStopped() const;

 protected:
  // Machine thread, by a clock at the end of each wait.
  void waitEnded() {
    if (at_wait_end_) {
      at_wait_end_();
    }
  }

 private:
  std::function<void()> at_wait_end_;
  Scheduler scheduler_;
  std::atomic<bool> stop_requested_{false};
  mutable std::mutex stop_mutex_;
  std::string stop_reason_;
  int stop_status_ = 1;
};

// Where machine time meets the host's present, for a clock that runs in real time. The host
// implements it (host/real_clock); the core only asks it to sleep, never reads a clock itself.
class HostPace {
 public:
  HostPace() = default;
  HostPace(const HostPace&) = delete;
  HostPace& operator=(const HostPace&) = delete;
  virtual ~HostPace() = default;

  // Any thread. The machine time that the host's present stands for (0 until the machine's first
  // sleep starts the pace).
  virtual MachineTime present() const = 0;
  // Any thread. How many wake() calls there have been; a sleep given the count seen before it
  // looked at what it waits for ends at once if another came since.
  virtual std::uint64_t wakes() const = 0;
  // Machine thread. Sleeps until present() reaches `t` (kForever: no deadline) or a wake() after
  // `seen` comes, whichever is first. A host that fell far behind `t` (a stalled disk, a process
  // stopped for a while) moves its present back to `t` instead of racing to catch up.
  virtual void sleepUntil(MachineTime t, std::uint64_t seen) = 0;
  // Any thread. Ends the machine thread's sleep (a key typed, a stop requested).
  virtual void wake() = 0;
};

// Machine time that moves only where the program waits: a wait ends at its deadline or at the
// event that makes it ready, an empty key poll takes a small fixed step, and the program's steps
// in between take none. Events run on the machine thread, inside its waits, at their own due
// times. So a run is the same every time, whatever the host does meanwhile.
//
// On its own it takes no wall time (virtual time, --fast and every test). Given a HostPace (real
// time), every wait also sleeps until the host's present reaches the machine time it ends at:
// the same machine times, the same order of events, real time catching up with them.
class VirtualClock : public MachineClock {
 public:
  // Machine time that one empty key poll takes (about 0.2 ms), so that a program that polls in
  // a loop still sees time pass.
  static constexpr MachineTime kIdleStepCounts = 256;
  // Empty polls in a row with no wait between them (an alarm pass polls once and then waits on
  // the tone queue): after this many the program is waiting for a key, and each further empty
  // poll lasts until an event announces a change (notify() from its action: a key arrived, a
  // tone started or ended) instead of a step. The polls left out would have found nothing.
  // With nothing to come at all the polls go on stepping.
  static constexpr int kPausingPolls = 64;
  // Real time: a wait that would end this close past the host's present does not sleep. The
  // machine runs ahead of the present by at most this much (about 1 ms, unless setLead() says
  // otherwise), and its next longer sleep takes the lead back: a wake-up costs the host more
  // than the short sleep would give it, and an alarm pass's key poll (one idle step) then
  // shares its pass's one wake-up.
  static constexpr MachineTime kLeadCounts = kTimerInputHz / 1000;

  VirtualClock() = default;

  MachineTime now() const override { return now_.load(std::memory_order_acquire); }
  MachineTime hostNow() const override;
  bool waitFor(const std::function<bool()>& ready, MachineTime deadline) override;
  void idle() override;
  void notify() override;

  // Once, before the machine runs: `hook` is called on the machine thread, with no lock held,
  // whenever it is about to sleep for real time, and at aboutToBlock() in real time. A front end
  // learns from it that a burst of changes is over.
  void setBeforeSleep(std::function<void()> hook) { before_sleep_ = std::move(hook); }
  void aboutToBlock() override {
    if (pace_ != nullptr && before_sleep_) {
      before_sleep_();
    }
  }

 protected:
  // Real time: every wait paces itself by `pace`, which outlives the clock's use.
  explicit VirtualClock(HostPace& pace);
  // Real time, before the machine runs: how far ahead of the host's present the machine may
  // run (kLeadCounts by default). Where nobody watches or types, a longer lead lets one
  // wake-up do the work of several waits; machine times and the order of events stay the same.
  void setLead(MachineTime counts) { lead_ = counts; }

 private:
  // Runs the events due up to `t` at their own times, then stands at `t`.
  void advanceTo(MachineTime t);
  // Moves machine time to `t` (nothing is due before it), after the host's present reached it.
  void stepTo(MachineTime t);
  // Real time: `t` is past the host's present by the lead at most (a host behind `t` is not: its
  // sleep makes up or drops the delay).
  bool withinLead(MachineTime t) const;
  // Sleeps until the host's present reaches `t` or a wake() after `seen`; false when woken.
  bool sleepUntil(MachineTime t, std::uint64_t seen);
  // The program waits for a key: until an event announces a change, or (real time) a key is
  // typed.
  void awaitChange();
  std::uint64_t notifications() const { return notifications_.load(std::memory_order_acquire); }

  HostPace* pace_ = nullptr;
  MachineTime lead_ = kLeadCounts;
  std::atomic<MachineTime> now_{0};
  // Real time: no change can come before this machine time (the target of a sleep under way).
  std::atomic<MachineTime> settled_{0};
  std::atomic<std::uint64_t> notifications_{0};
  int polls_in_a_row_ = 0;  // machine thread
  std::function<void()> before_sleep_;
};

}  // namespace zanfly
