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

void VirtualClock::advanceTo(MachineTime t) {
  // Events run at their own due times: time steps to each in turn.
  for (;;) {
    const auto next = scheduler().nextDue();
    if (!next || *next > t) {
      break;
    }
    now_.store(std::max(now(), *next), std::memory_order_release);
    scheduler().runDue(now());
  }
  now_.store(std::max(now(), t), std::memory_order_release);
}

bool VirtualClock::waitFor(const std::function<bool()>& ready, MachineTime deadline) {
  for (;;) {
    throwIfStopped();
    scheduler().runDue(now());
    if (ready()) {
      return true;
    }
    if (now() >= deadline) {
      return false;
    }
    const auto next = scheduler().nextDue();
    const MachineTime target = next ? std::min(*next, deadline) : deadline;
    if (target == kForever) {
      throw MachineStopped("the machine waits for something that can never happen");
    }
    now_.store(std::max(now(), target), std::memory_order_release);
  }
}

void VirtualClock::idle() {
  throwIfStopped();
  if (waits_for_input_ && !scheduler().nextWorkDue()) {
    waitForInput();
  } else {
    advanceTo(now() + kIdleStepCounts);
  }
  throwIfStopped();
}

void VirtualClock::waitForInput() {
  // The watchers look once more at what the program has left, then time stands still.
  if (const auto next = scheduler().nextDue()) {
    advanceTo(*next);
  }
  std::unique_lock lock(input_mutex_);
  input_arrived_.wait(lock, [this] { return notified_ || stopRequested(); });
  notified_ = false;
}

void VirtualClock::notify() {
  {
    std::lock_guard lock(input_mutex_);
    notified_ = true;
  }
  input_arrived_.notify_all();
}

}  // namespace zanfly
