// The real-time clock: the host's steady clock, a timer thread for events, blocking waits.
// Every sleep is an explicit wait in a loop, so that each wake-up can be counted.
#include "host/clock/real_clock.hpp"

#include <pthread.h>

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
  return start_ + hostDurationOf(t);
}

RealClock::WakeUps RealClock::wakeUps() const {
  std::lock_guard lock(mutex_);
  return wake_ups_;
}

void RealClock::setSleepHook(std::function<void(Sleeper, bool)> hook) {
  std::lock_guard lock(mutex_);
  sleep_hook_ = std::move(hook);
}

void RealClock::aboutToSleep(Sleeper who, bool has_deadline) {
  if (sleep_hook_) {
    sleep_hook_(who, has_deadline);
  }
}

void RealClock::runTimer(std::stop_token stop) {
  ::pthread_setname_np(::pthread_self(), "zanfly-timer");  // as tools (top, the bench) show it
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (timer_recheck_) {
      timer_recheck_ = false;
      continue;
    }
    const auto next = scheduler().nextDue();
    if (!next || *next > now()) {
      aboutToSleep(Sleeper::kTimer, next.has_value());
      if (!next) {
        timer_wake_.wait(lock, stop, [this] { return timer_recheck_; });
      } else {
        timer_wake_.wait_until(lock, stop, hostTimeOf(*next), [this] { return timer_recheck_; });
      }
      ++wake_ups_.timer;
      continue;
    }
    lock.unlock();
    // Events that change what a waiter waits for call notify() themselves; the others change
    // nothing a waiter looks at, and waking it for them would cost for nothing.
    scheduler().runDue(now());
    lock.lock();
  }
}

bool RealClock::waitFor(const std::function<bool()>& ready, MachineTime deadline) {
  std::unique_lock lock(mutex_);
  tight_polls_ = 0;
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
    aboutToSleep(Sleeper::kMachine, deadline != kForever);
    if (deadline == kForever) {
      waiter_wake_.wait(lock);
    } else {
      waiter_wake_.wait_until(lock, hostTimeOf(deadline));
    }
    ++wake_ups_.machine;
  }
}

void RealClock::idle() {
  throwIfStopped();
  const auto host_now = HostClock::now();
  std::unique_lock lock(mutex_);
  // Only polls that follow each other closely (a program polling in a loop) sleep; a single
  // poll between other work returns at once.
  const bool tight = host_now - last_idle_ < kTightPoll;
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
  if (tight_polls_ < kPausingPolls) {
    ++tight_polls_;
    aboutToSleep(Sleeper::kMachine, true);
    waiter_wake_.wait_for(lock, kTightPoll, [&] { return generation_ != seen; });
    ++wake_ups_.machine;
    last_idle_ = HostClock::now();
    lock.unlock();
    throwIfStopped();
    return;
  }
  // The loop can only see a key, a stop, or what an event announces with notify(): it sleeps
  // until one of them, without a deadline.
  while (generation_ == seen) {
    aboutToSleep(Sleeper::kMachine, false);
    waiter_wake_.wait(lock);
    ++wake_ups_.machine;
  }
  last_idle_ = HostClock::now();
  lock.unlock();
  throwIfStopped();
}

void RealClock::notify() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
  }
  waiter_wake_.notify_all();
}

}  // namespace zanfly
