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

// The program polls in a loop: its first polls step, then each poll lasts until an event
// announces a change. Events that announce none (and watchers) run at their times on the way.
TEST(VirtualClock, APollLoopStepsThenLastsUntilAnEventAnnouncesAChange) {
  VirtualClock clock;
  std::vector<MachineTime> quiet;
  std::vector<MachineTime> looks;
  const MachineTime key_at = 1'000'000;
  clock.scheduler().scheduleAt(100'000, [&](MachineTime due) { quiet.push_back(due); });
  clock.scheduler().watchEvery(0, 300'000, [&](MachineTime due) { looks.push_back(due); });
  clock.scheduler().scheduleAt(key_at, [&](MachineTime) { clock.notify(); });
  for (int poll = 1; poll <= VirtualClock::kPausingPolls; ++poll) {
    clock.idle();
    ASSERT_EQ(clock.now(), static_cast<MachineTime>(poll) * VirtualClock::kIdleStepCounts);
  }
  clock.idle();
  EXPECT_EQ(clock.now(), key_at);
  EXPECT_EQ(quiet, (std::vector<MachineTime>{100'000}));
  EXPECT_EQ(looks, (std::vector<MachineTime>{0, 300'000, 600'000, 900'000}));
}

TEST(VirtualClock, AWaitBetweenPollsStartsTheirStepsAgain) {
  VirtualClock clock;
  clock.scheduler().scheduleAt(kForever - 1, [](MachineTime) {});
  for (int pass = 0; pass < 3 * VirtualClock::kPausingPolls; ++pass) {
    const MachineTime before = clock.now();
    clock.idle();  // an alarm pass: one poll, then a wait
    ASSERT_EQ(clock.now(), before + VirtualClock::kIdleStepCounts);
    clock.waitUntil(clock.now() + kClockTickCounts);
  }
}

TEST(VirtualClock, APollLoopWithNothingToComeStepsOn) {
  VirtualClock clock;
  std::vector<MachineTime> looks;
  clock.scheduler().watchEvery(0, 40'000, [&](MachineTime due) { looks.push_back(due); });
  constexpr int kPolls = 3 * VirtualClock::kPausingPolls;
  for (int poll = 0; poll < kPolls; ++poll) {
    clock.idle();
  }
  EXPECT_EQ(clock.now(), kPolls * VirtualClock::kIdleStepCounts);
  EXPECT_EQ(looks.size(), 2U);
}

TEST(VirtualClock, AStopEndsAPollLoop) {
  VirtualClock clock;
  clock.scheduler().scheduleAt(5 * kTimerInputHz,
                               [&](MachineTime) { clock.requestStop("the script is used up", 0); });
  try {
    for (;;) {
      clock.idle();
    }
  } catch (const MachineStopped& stopped) {
    EXPECT_EQ(stopped.exitStatus(), 0);
  }
  EXPECT_EQ(clock.now(), 5 * kTimerInputHz);
}

// Whatever the host types enters the machine where a wait ends, at that machine time.
TEST(VirtualClock, EveryWaitAndIdleEndsWithTheHooksLookAtTheHostsInput) {
  VirtualClock clock;
  std::vector<MachineTime> ends;
  clock.setAtWaitEnd([&] { ends.push_back(clock.now()); });
  clock.waitUntil(1'000);
  clock.idle();
  clock.waitFor([] { return true; }, kForever);
  EXPECT_EQ(ends, (std::vector<MachineTime>{1'000, 1'000 + VirtualClock::kIdleStepCounts,
                                            1'000 + VirtualClock::kIdleStepCounts}));
}

}  // namespace
}  // namespace zanfly
