// The machine's ordered list of timed events (tone boundaries, display refreshes, scripted keys).
// Thread-safe; actions run with no lock held. No host time: the clocks decide when to run it.
//
// Cancelling means gone: once cancel() returns, the action is not running and will not run, so
// an owner may free what its action touches straight after cancelling it. For that, cancel()
// from another thread waits while the action runs: it must not be called holding a lock that
// the action takes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "machine/machine_time.hpp"

namespace zanfly {

class Scheduler {
 public:
  using EventId = std::uint64_t;
  // Called with the machine time at which the event was due (not the time it ran).
  using Action = std::function<void(MachineTime due)>;

  // Any thread. Runs `action` once at machine time `due`. Events due at the same time run in
  // the order they were scheduled.
  EventId scheduleAt(MachineTime due, Action action);
  // Any thread. Runs `action` at `first`, then every `period_counts` (at least 1) until cancelled.
  EventId scheduleEvery(MachineTime first, MachineTime period_counts, Action action);
  // Any thread. As scheduleEvery, for a watcher: an event that only looks at the machine (a
  // recorder's refresh) and changes nothing the program could wait for. A clock that waits for
  // input lets machine time stand still while nothing but watchers is due.
  EventId watchEvery(MachineTime first, MachineTime period_counts, Action action);
  // Any thread, also from inside an action (its own or another's). Unknown ids are ignored.
  // After it returns the action is not running (unless this is its own action calling) and
  // will not run again.
  void cancel(EventId id);
  // Any thread, also from inside the event's own action. Moves a scheduled event to `due`,
  // keeping its action and its storage (no memory is obtained): a one-shot event called from
  // its own action runs again at `due`; a periodic one goes on from `due`. False for an event
  // that is gone (ran or cancelled).
  bool reschedule(EventId id, MachineTime due);

  // The earliest due time, if any event is scheduled.
  std::optional<MachineTime> nextDue() const;
  // The earliest due time of an event that is not a watcher, if any is scheduled.
  std::optional<MachineTime> nextWorkDue() const;
  // Runs, in due order, every event due at or before `up_to`, including those that actions
  // schedule within that range. Called by one thread at a time (the clock's).
  void runDue(MachineTime up_to);

  // Any thread. Called (without the lock) whenever an event is scheduled or moved, so that a
  // clock that sleeps until the next event can look again. Set once, before events are
  // scheduled.
  void setOnScheduled(std::function<void()> hook) { on_scheduled_ = std::move(hook); }

 private:
  struct Event {
    EventId id = 0;
    MachineTime period_counts = 0;  // 0 for a one-shot event
    Action action;
    bool watcher = false;
  };
  using Key = std::pair<MachineTime, std::uint64_t>;  // due time, order of scheduling

  EventId add(MachineTime due, MachineTime period_counts, Action action, bool watcher);
  void scheduled() const;

  mutable std::mutex mutex_;
  std::condition_variable action_done_;
  std::map<Key, Event> events_;
  std::map<EventId, Key> keys_;
  std::uint64_t next_order_ = 0;
  EventId next_id_ = 1;
  // The event whose action is running, if any, and the thread that runs it.
  EventId running_ = 0;
  std::thread::id runner_;
  bool running_cancelled_ = false;
  std::optional<MachineTime> running_moved_to_;  // set by reschedule() while it runs
  std::function<void()> on_scheduled_;
};

}  // namespace zanfly
