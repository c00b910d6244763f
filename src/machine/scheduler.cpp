// The scheduler's ordered event list: a map keyed by (due time, scheduling order), and the
// hand-over between a running action and a cancel() from another thread.
#include "machine/scheduler.hpp"

namespace zanfly {

void Scheduler::scheduled() const {
  if (on_scheduled_) {
    on_scheduled_();
  }
}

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
  scheduled();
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
  std::unique_lock lock(mutex_);
  if (id != 0 && id == running_) {
    running_cancelled_ = true;
    if (runner_ == std::this_thread::get_id()) {
      return;  // its own action (or one it called): it ends when the action returns
    }
    action_done_.wait(lock, [&] { return running_ != id; });
  }
  const auto found = keys_.find(id);
  if (found == keys_.end()) {
    return;
  }
  events_.erase(found->second);
  keys_.erase(found);
}

bool Scheduler::reschedule(EventId id, MachineTime due) {
  {
    std::lock_guard lock(mutex_);
    if (id != 0 && id == running_) {
      if (running_cancelled_) {
        return false;
      }
      running_moved_to_ = due;
    } else {
      const auto found = keys_.find(id);
      if (found == keys_.end()) {
        return false;
      }
      auto node = events_.extract(found->second);
      node.key() = Key{due, next_order_++};
      found->second = node.key();
      events_.insert(std::move(node));
    }
  }
  scheduled();
  return true;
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
      running_ = node.mapped().id;
      runner_ = std::this_thread::get_id();
      running_cancelled_ = false;
      running_moved_to_.reset();
    }
    node.mapped().action(due);
    {
      std::lock_guard lock(mutex_);
      const EventId id = running_;
      running_ = 0;
      runner_ = {};
      std::optional<MachineTime> next = running_moved_to_;
      if (!next && node.mapped().period_counts != 0) {
        next = due + node.mapped().period_counts;
      }
      if (running_cancelled_ || !next) {
        keys_.erase(id);
      } else {
        // The same node goes back under its next due time (with a fresh order number, after
        // events already due then): a repeating event, such as the tone clock, never obtains
        // memory.
        node.key() = Key{*next, next_order_++};
        keys_[id] = node.key();
        events_.insert(std::move(node));
      }
    }
    action_done_.notify_all();
  }
}

}  // namespace zanfly
