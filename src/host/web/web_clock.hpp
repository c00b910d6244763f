// Machine time in a web page: the page's clock gives machine time (the audio device's clock once
// the sound runs, so that the sound is made on the clock it is played by; performance.now
// before), and the
// machine's waits give the page's one thread back to the browser until they may end. The waits
// are written as ordinary blocking calls; the build's Asyncify pass turns each sleep into an
// unwind to the browser's event loop and a rewind when the page wakes the machine (a timer, a
// key, a scheduled event that changed what the machine waits for).
//
// Scheduled events (tone periods, keys) run inside the machine's waits, always at or after their
// due time and in due order. A waiting machine wakes for its deadline, for the next due event
// (gathering the events of up to kEventBatchCounts into one wake-up: the tone clock ticks 582
// times a second, and waking for each would cost the page more than all its drawing), and for
// notify(), which a key or an event that changes what a waiter waits for calls, once the page's
// current task is done.
#pragma once

#include <cstdint>

#include "machine/machine_clock.hpp"

namespace zanfly {

class WebClock final : public MachineClock {
 public:
  // The longest single sleep: a wait looks at the stop request at least this often.
  static constexpr MachineTime kLongestSleepCounts = kTimerInputHz / 10;
  // Events due within this much of each other are run at one wake-up (about one display frame
  // of the page). A wait that an event ends therefore ends at most this late; the events
  // themselves keep their exact times (the speaker's changes are recorded at them).
  static constexpr MachineTime kEventBatchCounts = kTimerInputHz * 16 / 1000;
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
  // The page's clock (milliseconds) at machine time 0.
  double startMs() const { return start_ms_; }
  bool waitFor(const std::function<bool()>& ready, MachineTime deadline) override;
  void idle() override;
  void notify() override;

  // The page's thread, while the machine sleeps: runs the events due by now (a waiter that one
  // of them concerns wakes after the page's current task).
  void runDueEvents() { scheduler().runDue(now()); }

  // Whether the machine is inside a sleep (the page may call into it only then or after it).
  bool sleeping() const { return sleeping_; }

 private:
  // Gives the page's thread back until machine time `deadline`, the next due events (gathered
  // as kEventBatchCounts says) or a wake-up, whichever is first, and at most
  // kLongestSleepCounts.
  void sleepUntil(MachineTime deadline);

  double start_ms_ = 0.0;
  std::uint64_t generation_ = 0;  // counts notifications, so that no wake-up is missed
  bool sleeping_ = false;
  MachineTime last_idle_ = 0;
  int tight_polls_ = 0;
};

}  // namespace zanfly
