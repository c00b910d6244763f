// The stop request shared by both clocks, and virtual time.
#include "machine/machine_clock.hpp"

#include <algorithm>

namespace zanfly {

void MachineClock::requestStop(const std::string& reason, int exit_status) {
  {
    std::lock_guard lock(stop_mutex_);
    if (stop_requested_.load(std::memory_order_relaxed)) {
      return;  // the first reason counts
    }
    stop_reason_ = reason;
    stop_status_ = exit_status;
  }
  stop_requested_.store(true, std::memory_order_release);
  notify();
}

void MachineClock::throwIfStopped() const {
  if (!stopRequested()) {
    return;
  }
  std::lock_guard lock(stop_mutex_);
  throw MachineStopped(stop_reason_, stop_status_);
}

MachineTime VirtualClock::hostNow() const {
  if (pace_ == nullptr) {
    return now();
  }
  // Everything is known up to where the machine stands, or up to the end of the sleep under way.
  const MachineTime known = std::max(now(), settled_.load(std::memory_order_acquire));
  return std::min(pace_->present(), known);
}

bool VirtualClock::sleepUntil(MachineTime t, std::uint64_t seen) {
  if (before_sleep_ && pace_->present() < t) {
    before_sleep_();
  }
  pace_->sleepUntil(t, seen);  // also when the present is past `t`: a stall may be dropped
  return pace_->present() >= t;
}

bool VirtualClock::withinLead(MachineTime t) const {
  const MachineTime present = pace_->present();
  return t > present && t - present <= lead_;
}

void VirtualClock::stepTo(MachineTime t) {
  if (pace_ != nullptr && t > now() && !withinLead(t)) {
    // Nothing is due before `t`: what plays meanwhile is known up to there.
    settled_.store(t, std::memory_order_release);
    for (;;) {
      const std::uint64_t seen = pace_->wakes();
      throwIfStopped();
      if (sleepUntil(t, seen)) {
        break;
      }
    }
  }
  now_.store(std::max(now(), t), std::memory_order_release);
  settled_.store(now(), std::memory_order_release);
}

void VirtualClock::advanceTo(MachineTime t) {
  // Events run at their own due times: time steps to each in turn.
  for (;;) {
    const auto next = scheduler().nextDue();
    if (!next || *next > t) {
      break;
    }
    stepTo(*next);
    scheduler().runDue(now());
  }
  stepTo(t);
}

bool VirtualClock::waitFor(const std::function<bool()>& ready, MachineTime deadline) {
  polls_in_a_row_ = 0;
  for (;;) {
    throwIfStopped();
    scheduler().runDue(now());
    const bool is_ready = ready();
    if (is_ready || now() >= deadline) {
      waitEnded();
      return is_ready;
    }
    const auto next = scheduler().nextDue();
    const MachineTime target = next ? std::min(*next, deadline) : deadline;
    if (target != kForever) {
      stepTo(target);
      continue;
    }
    if (pace_ == nullptr) {
      throw MachineStopped("the machine waits for something that can never happen");
    }
    // Only another thread can make it ready; machine time stands still meanwhile.
    const std::uint64_t seen = pace_->wakes();
    if (!ready()) {
      sleepUntil(kForever, seen);
    }
  }
}

void VirtualClock::idle() {
  throwIfStopped();
  if (polls_in_a_row_ < kPausingPolls) {
    ++polls_in_a_row_;
    advanceTo(now() + kIdleStepCounts);
  } else {
    awaitChange();
  }
  waitEnded();
  throwIfStopped();
}

void VirtualClock::awaitChange() {
  const std::uint64_t seen_notifications = notifications();
  while (notifications() == seen_notifications) {
    throwIfStopped();
    if (pace_ == nullptr) {
      const auto work = scheduler().nextWorkDue();
      if (!work) {
        // Nothing can come: the polls step on, and whatever ends the run ends them.
        advanceTo(now() + kIdleStepCounts);
        return;
      }
      advanceTo(*work);  // the watchers on the way look as they would at every step
      continue;
    }
    // Real time: each event at its own time (watchers too, so that a recording keeps up), and
    // a key typed meanwhile ends the wait where the host's present stands.
    const auto next = scheduler().nextDue();
    const MachineTime target = next ? *next : kForever;
    const std::uint64_t seen = pace_->wakes();
    if (notifications() != seen_notifications) {
      break;
    }
    settled_.store(std::max(now(), target), std::memory_order_release);
    if (!sleepUntil(target, seen)) {
      stepTo(std::max(now(), std::min(pace_->present(), target)));
      continue;
    }
    stepTo(target);
    scheduler().runDue(now());
  }
}

VirtualClock::VirtualClock(HostPace& pace) : pace_(&pace) {
  // An event scheduled from another thread gets a sleeping machine thread to look again.
  scheduler().setOnScheduled([this] { pace_->wake(); });
}

void VirtualClock::notify() {
  notifications_.fetch_add(1, std::memory_order_acq_rel);
  if (pace_ != nullptr) {
    pace_->wake();
  }
}

}  // namespace zanfly
