// The host's steady clock as the machine's pace: sleeps on a condition variable until a machine
// time's host time, or until woken. Every sleep is an explicit wait, so that each wake-up can
// be counted.
#include "host/clock/real_clock.hpp"

#include <algorithm>

namespace zanfly {

MachineTime SteadyPace::presentLocked(HostClock::time_point at) const {
  if (!started_ || at <= origin_) {
    return 0;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(at - origin_);
  return countsFromNanoseconds(static_cast<std::uint64_t>(elapsed.count()));
}

MachineTime SteadyPace::present() const {
  std::lock_guard lock(mutex_);
  return presentLocked(HostClock::now());
}

std::uint64_t SteadyPace::wakes() const {
  std::lock_guard lock(mutex_);
  return wakes_;
}

void SteadyPace::sleepUntil(MachineTime t, std::uint64_t seen) {
  std::unique_lock lock(mutex_);
  const auto host_now = HostClock::now();
  if (!started_) {
    started_ = true;
    origin_ = host_now;
  }
  if (t != kForever) {
    // A long stall is dropped: machine time `t` is now, and the pace goes on from here.
    const MachineTime at = presentLocked(host_now);
    if (at > t && at - t > kCatchUpCounts) {
      origin_ = host_now - hostDurationOf(t);
      return;
    }
  }
  const auto until = t == kForever ? HostClock::time_point::max() : origin_ + hostDurationOf(t);
  while (wakes_ == seen && HostClock::now() < until) {
    if (sleep_hook_) {
      sleep_hook_(t != kForever);
    }
    if (t == kForever) {
      wake_.wait(lock);
    } else {
      wake_.wait_until(lock, until);
    }
    ++wake_ups_.machine;
  }
}

void SteadyPace::wake() {
  {
    std::lock_guard lock(mutex_);
    ++wakes_;
  }
  wake_.notify_all();
}

SteadyPace::WakeUps SteadyPace::wakeUps() const {
  std::lock_guard lock(mutex_);
  return wake_ups_;
}

void SteadyPace::setSleepHook(std::function<void(bool)> hook) {
  std::lock_guard lock(mutex_);
  sleep_hook_ = std::move(hook);
}

}  // namespace zanfly
