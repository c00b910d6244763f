// Machine time in a web page: the page's clock (performance.now) gives machine time, and the
// machine's waits give the page's one thread back to the browser until they may end. The waits
// are written as ordinary blocking calls; the build's Asyncify pass turns each sleep into an
// unwind to the browser's event loop and a rewind when the page wakes the machine (a timer, a
// key, a scheduled event that changed what the machine waits for).
//
// Scheduled events (tone periods, the cursor, keys) run inside the machine's waits and in the
// page's pump (once per animation frame, and whenever the page calls pump()), always at or after
// their due time and in due order; an event that changes what a waiter waits for calls notify(),
// which wakes a sleeping machine once the page's current task is done.
#pragma once

#include <cstdint>

#include "machine/machine_clock.hpp"

namespace zanfly {

class WebClock final : public MachineClock {
 public:
  // The longest single sleep: a wait looks at its events and the stop request at least this
  // often even when the page's pump does not run (a hidden tab has no animation frames).
  static constexpr MachineTime kLongestSleepCounts = kTimerInputHz / 10;
  // Key polls that follow each other closer than this are a program polling in a loop; a
  // single poll between other work returns at once.
  static constexpr MachineTime kTightPollCounts = kTimerInputHz / 1000;
  // A polling loop first only lets the page run what it has to (input, a frame) between its
  // polls, as the native clock yields for at most a millisecond: a burst of polls between quick
  // steps (the alarm's first passes, which fill the tone queue) keeps its pace. After this many
  // polls in a row with nothing else done, the program is plainly waiting for a key, and each
  // poll sleeps until a key, an event's notify() or kLongestSleepCounts.
  static constexpr int kPollsBeforeRest = 64;

  // Machine time 0 is now.
  WebClock();

  MachineTime now() const override;
  bool waitFor(const std::function<bool()>& ready, MachineTime deadline) override;
  void idle() override;
  void notify() override;

  // The page's thread, outside the machine's waits. Runs every event due by now; the machine,
  // if one of them notified, wakes after the page's current task.
  void pump();

  // Whether the machine is inside a sleep (the page may call into it only then or after it).
  bool sleeping() const { return sleeping_; }

 private:
  // Gives the page's thread back until machine time `until` or a wake-up, whichever is first.
  void sleepUntil(MachineTime until);

  double start_ms_ = 0.0;
  std::uint64_t generation_ = 0;  // counts notifications, so that no wake-up is missed
  bool sleeping_ = false;
  MachineTime last_idle_ = 0;
  int tight_polls_ = 0;
};

}  // namespace zanfly
