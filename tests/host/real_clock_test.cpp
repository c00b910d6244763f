// Real time: events run on the clock's timer thread and wake the waiter, a notify wakes it at
// once, and a wait never ends before its deadline.
#include "host/real_clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "machine/keyboard_buffer.hpp"

namespace zanfly {
namespace {

// Real time takes real time: these waits are a few milliseconds.
TEST(RealClock, EventsRunOnTheTimerThreadAndWakeTheWaiter) {
  RealClock clock;
  std::atomic<bool> fired{false};
  const MachineTime due = clock.now() + countsFromMilliseconds(3);
  clock.scheduler().scheduleAt(due, [&](MachineTime) {
    fired = true;
    clock.notify();
  });
  EXPECT_TRUE(clock.waitFor([&] { return fired.load(); }, kForever));
  EXPECT_GE(clock.now(), due);
}

TEST(RealClock, NotifyWakesAWaiterAtOnce) {
  RealClock clock;
  KeyboardBuffer buffer([&] { clock.notify(); });
  std::jthread typist([&] { buffer.push({'a', 0x1E}); });
  EXPECT_TRUE(clock.waitFor([&] { return buffer.hasKey(); }, clock.now() + 10 * kTimerInputHz));
}

TEST(RealClock, WaitUntilReturnsNoEarlierThanTheDeadline) {
  RealClock clock;
  const MachineTime deadline = clock.now() + countsFromMilliseconds(2);
  clock.waitUntil(deadline);
  EXPECT_GE(clock.now(), deadline);
}

}  // namespace
}  // namespace zanfly
