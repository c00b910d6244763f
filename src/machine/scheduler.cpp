// The scheduler's ordered event list: a map keyed by (due time, scheduling order).
#include "machine/scheduler.hpp"

namespace zanfly {

Scheduler::EventId Scheduler::add(MachineTime due, MachineTime period_counts, Action action,
                                  bool watcher) {
  EventId id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    const Key key{due, next_order_++};
    events_.emplace(key, Event{id, period_counts, std::move(action), watcher});
    keys_.emplace(id, key);
  }
  if (on_scheduled_) {
    on_scheduled_();
  }
  return id;
}

Scheduler::EventId Scheduler::scheduleAt(MachineTime due, Action action) {
  return add(due, 0, std::move(action), false);
}

Scheduler::EventId Scheduler::scheduleEvery(MachineTime first, MachineTime period_counts,
                                            Action action) {
  return add(first, period_counts == 0 ? 1 : period_counts, std::move(action), false);
}

Scheduler::EventId Scheduler::watchEvery(MachineTime first, MachineTime period_counts,
                                         Action action) {
  return add(first, period_counts == 0 ? 1 : period_counts, std::move(action), true);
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

std::optional<MachineTime> Scheduler::nextWorkDue() const {
  std::lock_guard lock(mutex_);
  for (const auto& [key, event] : events_) {
    if (!event.watcher) {
      return key.first;
    }
  }
  return std::nullopt;
}

void Scheduler::runDue(MachineTime up_to) {
  for (;;) {
    std::map<Key, Event>::node_type node;
    MachineTime due = 0;
    {
      std::lock_guard lock(mutex_);
      if (events_.empty() || events_.begin()->first.first > up_to) {
        return;
      }
      due = events_.begin()->first.first;
      node = events_.extract(events_.begin());
      if (node.mapped().period_counts == 0) {
        keys_.erase(node.mapped().id);
      } else {
        running_ = node.mapped().id;
        running_cancelled_ = false;
      }
    }
    node.mapped().action(due);
    if (node.mapped().period_counts == 0) {
      continue;
    }
    std::lock_guard lock(mutex_);
    running_ = 0;
    const EventId id = node.mapped().id;
    if (running_cancelled_) {
      keys_.erase(id);
      continue;
    }
    // The same node goes back under its next due time (with a fresh order number, after events
    // already due then): a periodic event, such as the tone clock, never obtains memory.
    node.key() = Key{due + node.mapped().period_counts, next_order_++};
    keys_[id] = node.key();
    events_.insert(std::move(node));
  }
}

}  // namespace zanfly
