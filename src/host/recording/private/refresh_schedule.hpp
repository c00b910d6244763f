// When the recording looks at the adapter under real time: only at the display refreshes at
// which something may have changed, never on a period of its own. Every look lies on the grid
// of display refreshes from machine time 0, at a time a look at every refresh would also have
// taken, and a change is looked at the first refresh after it, so that the frames are those
// of a look at every refresh while the machine thread sleeps through the refreshes that show
// nothing new.
//
// One watcher event lives from start() to stop(): moved to the next look wanted, or parked far
// ahead while none is. Arming calls may come from any thread, also from inside the look, and
// while the caller holds the adapter's lock (they only move the event; they never wait).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "machine/machine_clock.hpp"

namespace zanfly::recording {

class RefreshSchedule {
 public:
  // The look at refresh `due`; returns the earliest machine time at which it wants the next
  // look (it rounds up to the next refresh), or nothing.
  using Look = std::function<std::optional<MachineTime>(MachineTime due)>;
  // While no look is wanted the event waits this far ahead (an hour of machine time): a clock
  // that sleeps until the next event sleeps that long.
  static constexpr MachineTime kParkedCounts = 3600 * kTimerInputHz;

  RefreshSchedule(MachineClock& clock, Look look);
  RefreshSchedule(const RefreshSchedule&) = delete;
  RefreshSchedule& operator=(const RefreshSchedule&) = delete;

  // The first look, at machine time 0. Once.
  void start();
  // Any thread. The picture changed: a look at the first refresh after now, unless one is
  // due sooner. A look that runs sooner answers for it: what that look still wants, its Look
  // returns.
  void lookAfterChange();
  // Any thread. A look at the first refresh at or after `t` (and after now), unless one is due
  // sooner (which answers for it as above).
  void lookBy(MachineTime t);
  // Any thread. What lookAtFlushTime() asks for: the time by which output held back (sound
  // not yet written) should go out.
  void setFlushTime(MachineTime t) { flush_time_.store(t, std::memory_order_release); }
  // Any thread. lookBy() the flush time last set.
  void lookAtFlushTime() { lookBy(flush_time_.load(std::memory_order_acquire)); }
  // Not from the look. After it returns no look runs, and none is armed again.
  void stop();

  // How many looks have run.
  std::uint64_t looks() const { return looks_.load(std::memory_order_relaxed); }

 private:
  void run(MachineTime due);
  // With the lock held: the refresh for a look wanted by `t`.
  MachineTime refreshFor(MachineTime t) const;
  void moveTo(MachineTime due);

  MachineClock& clock_;
  Look look_;
  std::mutex mutex_;
  bool started_ = false;
  bool stopped_ = false;
  Scheduler::EventId event_ = 0;
  MachineTime next_due_ = 0;              // where the event waits now
  std::optional<MachineTime> last_look_;  // the due time of the last look that ran
  bool in_look_ = false;                  // a look runs: what is wanted is kept for its end
  std::optional<MachineTime> wanted_in_look_;
  std::atomic<MachineTime> flush_time_{0};
  std::atomic<std::uint64_t> looks_{0};
};

}  // namespace zanfly::recording
