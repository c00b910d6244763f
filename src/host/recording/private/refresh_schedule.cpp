// The recording's looks at the adapter, armed by changes and moved along the refresh grid.
#include "host/recording/private/refresh_schedule.hpp"

#include <algorithm>
#include <utility>

namespace zanfly::recording {

RefreshSchedule::RefreshSchedule(MachineClock& clock, Look look)
    : clock_(clock), look_(std::move(look)) {}

void RefreshSchedule::start() {
  std::lock_guard lock(mutex_);
  if (started_ || stopped_) {
    return;
  }
  started_ = true;
  next_due_ = 0;
  event_ = clock_.scheduler().watchEvery(0, kDisplayRefreshCounts,
                                         [this](MachineTime due) { run(due); });
}

MachineTime RefreshSchedule::refreshFor(MachineTime t) const {
  // Strictly after now and after the last look: the refresh that a look at every refresh
  // would take next.
  MachineTime after = clock_.now();
  if (last_look_) {
    after = std::max(after, *last_look_);
  }
  const MachineTime next_after = (after / kDisplayRefreshCounts + 1) * kDisplayRefreshCounts;
  const MachineTime at_or_after =
      (t + kDisplayRefreshCounts - 1) / kDisplayRefreshCounts * kDisplayRefreshCounts;
  return std::max(next_after, at_or_after);
}

void RefreshSchedule::moveTo(MachineTime due) {
  next_due_ = due;
  clock_.scheduler().reschedule(event_, due);
}

void RefreshSchedule::lookAfterChange() {
  lookBy(0);
}

void RefreshSchedule::lookBy(MachineTime t) {
  std::lock_guard lock(mutex_);
  if (!started_ || stopped_) {
    return;
  }
  const MachineTime due = refreshFor(t);
  if (in_look_) {
    wanted_in_look_ = std::min(wanted_in_look_.value_or(due), due);
    return;
  }
  // An event due no later is already waiting (or about to run, and its look sees what asked).
  if (next_due_ <= due) {
    return;
  }
  moveTo(due);
}

void RefreshSchedule::run(MachineTime due) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_ || (last_look_ && due <= *last_look_)) {
      return;
    }
    last_look_ = due;
    in_look_ = true;
    wanted_in_look_.reset();
  }
  looks_.fetch_add(1, std::memory_order_relaxed);
  const std::optional<MachineTime> wanted = look_(due);
  std::lock_guard lock(mutex_);
  in_look_ = false;
  if (stopped_) {
    return;
  }
  std::optional<MachineTime> next = wanted_in_look_;
  if (wanted) {
    const MachineTime at = refreshFor(*wanted);
    next = std::min(next.value_or(at), at);
  }
  moveTo(next.value_or(refreshFor(due + kParkedCounts)));
}

void RefreshSchedule::stop() {
  Scheduler::EventId event = 0;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) {
      return;
    }
    stopped_ = true;
    event = started_ ? event_ : 0;
  }
  clock_.scheduler().cancel(event);
}

}  // namespace zanfly::recording
