// Real time: machine time follows the host's monotonic clock. A timer thread runs scheduled
// events at their real times; the machine thread's waits block on a condition variable and wake
// at their deadline or on notify(), which an event that changes what a waiter waits for calls.
// Nothing spins.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "machine/machine_clock.hpp"

namespace zanfly {

class RealClock final : public MachineClock {
 public:
  // How long an empty key poll may yield the processor when polls come in a tight loop.
  static constexpr std::chrono::microseconds kIdleYield{1000};

  // Machine time 0 is now. Starts the timer thread.
  RealClock();
  // Stops and joins the timer thread; events not yet due never run.
  ~RealClock() override;

  // Stops and joins the timer thread.
  void shutDown() override;

  MachineTime now() const override;
  bool waitFor(const std::function<bool()>& ready, MachineTime deadline) override;
  void idle() override;
  void notify() override;

  // Once, before the machine runs (or with the machine stopped): `hook` is called on the
  // waiting thread, with no lock held, whenever it is about to wait (a wait that may block, an
  // idle key poll). It must only signal. A front end learns from it that a burst of changes is
  // over.
  void setBeforeWait(std::function<void()> hook) { before_wait_ = std::move(hook); }

 private:
  using HostClock = std::chrono::steady_clock;

  HostClock::time_point hostTimeOf(MachineTime t) const;
  void runTimer(std::stop_token stop);

  const HostClock::time_point start_;
  std::mutex mutex_;
  std::condition_variable_any timer_wake_;
  std::condition_variable waiter_wake_;
  std::uint64_t generation_ = 0;  // counts notifications, so that no wake-up is missed
  bool timer_recheck_ = false;
  HostClock::time_point last_idle_{};
  std::function<void()> before_wait_;
  std::jthread timer_;
};

}  // namespace zanfly
