// The real-time clock: the host's steady clock, a timer thread for events, blocking waits.
#include "host/real_clock.hpp"

#include <algorithm>

namespace zanfly {

RealClock::RealClock() : start_(HostClock::now()) {
  scheduler().setOnScheduled([this] {
    {
      std::lock_guard lock(mutex_);
      timer_recheck_ = true;
    }
    timer_wake_.notify_all();
  });
  timer_ = std::jthread([this](std::stop_token stop) { runTimer(stop); });
}

RealClock::~RealClock() {
  shutDown();
  scheduler().setOnScheduled({});
}

void RealClock::shutDown() {
  if (!timer_.joinable()) {
    return;
  }
  timer_.request_stop();
  timer_wake_.notify_all();
  timer_.join();
}

MachineTime RealClock::now() const {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::nanoseconds>(HostClock::now() - start_);
  return countsFromNanoseconds(
      static_cast<std::uint64_t>(std::max<std::int64_t>(0, elapsed.count())));
}

RealClock::HostClock::time_point RealClock::hostTimeOf(MachineTime t) const {
  return start_ + std::chrono::nanoseconds(nanosecondsFromCounts(t));
}

void RealClock::runTimer(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    timer_recheck_ = false;
    const auto next = scheduler().nextDue();
    if (!next) {
      timer_wake_.wait(lock, stop, [this] { return timer_recheck_; });
      continue;
    }
    if (*next > now()) {
      timer_wake_.wait_until(lock, stop, hostTimeOf(*next), [this] { return timer_recheck_; });
      continue;
    }
    lock.unlock();
    // Events that change what a waiter waits for call notify() themselves; most tone periods
    // change nothing a waiter looks at, and waking it 582 times a second would cost a core's
    // share for nothing.
    scheduler().runDue(now());
    lock.lock();
  }
}

bool RealClock::waitFor(const std::function<bool()>& ready, MachineTime deadline) {
  std::unique_lock lock(mutex_);
  for (;;) {
    const std::uint64_t seen = generation_;
    lock.unlock();
    throwIfStopped();
    if (ready()) {
      return true;
    }
    if (now() >= deadline) {
      return false;
    }
    if (before_wait_) {
      before_wait_();
    }
    lock.lock();
    if (generation_ != seen) {
      continue;  // something changed while ready() was being looked at
    }
    if (deadline == kForever) {
      waiter_wake_.wait(lock, [&] { return generation_ != seen; });
    } else {
      waiter_wake_.wait_until(lock, hostTimeOf(deadline), [&] { return generation_ != seen; });
    }
  }
}

void RealClock::idle() {
  throwIfStopped();
  const auto host_now = HostClock::now();
  std::unique_lock lock(mutex_);
  // Only polls that follow each other closely (a program polling in a loop) yield; a single
  // poll between other work returns at once.
  const bool tight = host_now - last_idle_ < kIdleYield;
  last_idle_ = host_now;
  if (!tight) {
    return;
  }
  const std::uint64_t seen = generation_;
  if (before_wait_) {
    lock.unlock();
    before_wait_();
    lock.lock();
  }
  waiter_wake_.wait_for(lock, kIdleYield, [&] { return generation_ != seen; });
  last_idle_ = HostClock::now();
}

void RealClock::notify() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
  }
  waiter_wake_.notify_all();
}

}  // namespace zanfly
