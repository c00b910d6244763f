// The scheduler's ordered event list: a map keyed by (due time, scheduling order).
#include "machine/scheduler.hpp"

namespace zanfly {

Scheduler::EventId Scheduler::add(MachineTime due, MachineTime period_counts, Action action) {
  EventId id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    const Key key{due, next_order_++};
    events_.emplace(key, Event{id, period_counts, std::move(action)});
    keys_.emplace(id, key);
  }
  if (on_scheduled_) {
    on_scheduled_();
  }
  return id;
}

Scheduler::EventId Scheduler::scheduleAt(MachineTime due, Action action) {
  return add(due, 0, std::move(action));
}

Scheduler::EventId Scheduler::scheduleEvery(MachineTime first, MachineTime period_counts,
                                            Action action) {
  return add(first, period_counts == 0 ? 1 : period_counts, std::move(action));
}

void Scheduler::cancel(EventId id) {
  std::lock_guard lock(mutex_);
  if (id == running_) {
    running_cancelled_ = true;
    return;
  }
  const auto found = keys_.find(id);
  if (found == keys_.end()) {
    return;
  }
  events_.erase(found->second);
  keys_.erase(found);
}

std::optional<MachineTime> Scheduler::nextDue() const {
  std::lock_guard lock(mutex_);
  if (events_.empty()) {
    return std::nullopt;
  }
  return events_.begin()->first.first;
}

void Scheduler::runDue(MachineTime up_to) {
  for (;;) {
    Event event;
    MachineTime due = 0;
    {
      std::lock_guard lock(mutex_);
      if (events_.empty() || events_.begin()->first.first > up_to) {
        return;
      }
      auto first = events_.begin();
      due = first->first.first;
      event = std::move(first->second);
      keys_.erase(event.id);
      events_.erase(first);
      if (event.period_counts != 0) {
        running_ = event.id;
        running_cancelled_ = false;
      }
    }
    event.action(due);
    if (event.period_counts == 0) {
      continue;
    }
    std::lock_guard lock(mutex_);
    running_ = 0;
    if (!running_cancelled_) {
      // Rescheduled with a fresh order number: it runs after events already due at that time.
      const Key key{due + event.period_counts, next_order_++};
      const EventId id = event.id;
      events_.emplace(key, std::move(event));
      keys_.emplace(id, key);
    }
  }
}

}  // namespace zanfly
