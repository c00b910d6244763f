// The scheduler and virtual time: events fire in time order, waits move time, nothing sleeps.
#include "machine/machine_clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zanfly {
namespace {

TEST(Scheduler, EventsFireInDueOrderAndTiesInSchedulingOrder) {
  VirtualClock clock;
  std::vector<int> fired;
  auto& s = clock.scheduler();
  s.scheduleAt(300, [&](MachineTime) { fired.push_back(3); });
  s.scheduleAt(100, [&](MachineTime) { fired.push_back(1); });
  s.scheduleAt(200, [&](MachineTime) { fired.push_back(2); });
  s.scheduleAt(200, [&](MachineTime) { fired.push_back(22); });
  clock.waitUntil(1000);
  EXPECT_EQ(fired, (std::vector<int>{1, 2, 22, 3}));
  EXPECT_EQ(clock.now(), 1000U);
}

TEST(Scheduler, ActionsSeeTheirDueTimeAndMayScheduleWithinTheSameRun) {
  VirtualClock clock;
  std::vector<MachineTime> seen;
  clock.scheduler().scheduleAt(10, [&](MachineTime due) {
    seen.push_back(due);
    clock.scheduler().scheduleAt(due + 5, [&](MachineTime later) { seen.push_back(later); });
  });
  clock.waitUntil(100);
  EXPECT_EQ(seen, (std::vector<MachineTime>{10, 15}));
}

TEST(Scheduler, PeriodicEventsRepeatUntilCancelledEvenFromTheirOwnAction) {
  VirtualClock clock;
  std::vector<MachineTime> ticks;
  Scheduler::EventId id = 0;
  id = clock.scheduler().scheduleEvery(kTonePeriodCounts, kTonePeriodCounts, [&](MachineTime t) {
    ticks.push_back(t);
    if (ticks.size() == 3) {
      clock.scheduler().cancel(id);
    }
  });
  clock.waitUntil(100 * kTonePeriodCounts);
  EXPECT_EQ(ticks, (std::vector<MachineTime>{2048, 4096, 6144}));
  EXPECT_FALSE(clock.scheduler().nextDue().has_value());
}

TEST(VirtualClock, WaitForStopsAtTheEventThatMakesItReady) {
  VirtualClock clock;
  bool ready = false;
  clock.scheduler().scheduleAt(5 * kClockTickCounts, [&](MachineTime) { ready = true; });
  clock.scheduler().scheduleAt(9 * kClockTickCounts, [&](MachineTime) {});
  EXPECT_TRUE(clock.waitFor([&] { return ready; }, kForever));
  EXPECT_EQ(clock.now(), 5 * kClockTickCounts);
}

TEST(VirtualClock, WaitForGivesUpAtTheDeadline) {
  VirtualClock clock;
  EXPECT_FALSE(clock.waitFor([] { return false; }, 12345));
  EXPECT_EQ(clock.now(), 12345U);
}

TEST(VirtualClock, WaitingForeverForNothingIsAnErrorNotAHang) {
  VirtualClock clock;
  EXPECT_THROW(clock.waitFor([] { return false; }, kForever), MachineStopped);
}

TEST(VirtualClock, IdleMovesTimeAStepAndRunsEventsOnTheWay) {
  VirtualClock clock;
  int fired = 0;
  clock.scheduler().scheduleAt(100, [&](MachineTime) { ++fired; });
  clock.idle();
  EXPECT_EQ(clock.now(), VirtualClock::kIdleStepCounts);
  EXPECT_EQ(fired, 1);
}

TEST(MachineClock, AStopRequestEndsTheNextWaitWithItsReason) {
  VirtualClock clock;
  clock.scheduler().scheduleAt(50, [&](MachineTime) { clock.requestStop("window closed"); });
  try {
    clock.waitUntil(1000);
    FAIL() << "the wait did not stop";
  } catch (const MachineStopped& stopped) {
    EXPECT_STREQ(stopped.what(), "window closed");
  }
}

TEST(MachineTime, ConversionsAreExactIntegers) {
  EXPECT_EQ(countsFromMilliseconds(1000), kTimerInputHz);
  EXPECT_EQ(millisecondsFromCounts(kClockTickCounts), 54U);
  EXPECT_EQ(countsFromNanoseconds(1'000'000'000), kTimerInputHz);
  EXPECT_GE(countsFromNanoseconds(nanosecondsFromCounts(12345)), 12345U);
}

// A clock waiting for a person's keys: an empty poll while only watchers are due lets them look
// once more, then holds machine time where it is until a key (notify) or a stop comes.
TEST(VirtualClock, WaitingForInputRunsTheWatchersOnceThenHoldsTimeUntilNotified) {
  VirtualClock clock(VirtualClock::Options{.waits_for_input = true});
  std::vector<MachineTime> looks;
  clock.scheduler().watchEvery(1'000, 1'000, [&](MachineTime due) { looks.push_back(due); });
  std::atomic<bool> typed{false};
  std::thread person([&] {
    typed = true;
    clock.notify();
  });
  clock.idle();
  person.join();
  EXPECT_TRUE(typed);
  EXPECT_EQ(clock.now(), 1'000U);
  EXPECT_EQ(looks, (std::vector<MachineTime>{1'000}));
}

TEST(VirtualClock, WaitingForInputStillMovesTimeOnWhileWorkIsDue) {
  VirtualClock clock(VirtualClock::Options{.waits_for_input = true});
  bool keyed = false;
  clock.scheduler().scheduleAt(10 * VirtualClock::kIdleStepCounts,
                               [&](MachineTime) { keyed = true; });
  clock.scheduler().watchEvery(0, 100, [](MachineTime) {});
  while (!keyed) {
    clock.idle();  // never notified: each poll moves time on towards the scripted key
  }
  EXPECT_EQ(clock.now(), 10 * VirtualClock::kIdleStepCounts);
  EXPECT_EQ(clock.scheduler().nextWorkDue(), std::nullopt);
}

TEST(VirtualClock, AStopEndsAWaitForInput) {
  VirtualClock clock(VirtualClock::Options{.waits_for_input = true});
  std::thread window_closed([&] { clock.requestStop("the window was closed", 0); });
  try {
    for (;;) {
      clock.idle();
    }
  } catch (const MachineStopped& stopped) {
    EXPECT_EQ(stopped.exitStatus(), 0);
  }
  window_closed.join();
  EXPECT_EQ(clock.now(), 0U);
}

}  // namespace
}  // namespace zanfly
