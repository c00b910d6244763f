// The scheduler's contracts across threads: after cancel returns the action is not running and
// will not run; reschedule moves an event, also from inside its own action. The cross-thread
// cases exist for the thread sanitizer, which sees a race if cancel returns too early.
#include "machine/scheduler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <semaphore>
#include <thread>
#include <utility>
#include <vector>

namespace zanfly {
namespace {

// An action that announces it has started, then works for a while before it touches its
// owner's storage, so that a cancel returning while it runs would find the storage in use.
// A repeating event may come round again before the cancel is made (a slow thread start, Wine's
// cheap yields): such a run is not the one the cancel waits for, and touches nothing.
struct SlowAction {
  std::binary_semaphore started{0};
  std::binary_semaphore cancelling{0};
  bool ran = false;
  void operator()(int& storage) {
    if (std::exchange(ran, true)) {
      return;
    }
    started.release();
    cancelling.acquire();
    for (int i = 0; i < 1000; ++i) {
      std::this_thread::yield();
    }
    ++storage;
  }
};

TEST(Scheduler, CancelFromAnotherThreadWaitsForTheRunningActionToReturn) {
  for (const MachineTime period : {MachineTime{0}, MachineTime{10}}) {
    Scheduler scheduler;
    auto storage = std::make_unique<int>(0);
    SlowAction slow;
    const auto action = [&slow, owned = storage.get()](MachineTime) { slow(*owned); };
    const Scheduler::EventId id =
        period == 0 ? scheduler.scheduleAt(5, action) : scheduler.scheduleEvery(5, period, action);
    std::thread runner([&] { scheduler.runDue(1000); });
    slow.started.acquire();
    slow.cancelling.release();
    scheduler.cancel(id);
    // The owner frees what the action touches as soon as cancel returns.
    EXPECT_EQ(*storage, 1) << "period " << period;
    storage.reset();
    runner.join();
    EXPECT_FALSE(scheduler.nextDue().has_value()) << "period " << period;
  }
}

TEST(Scheduler, AnEventCancelledBeforeItsTimeNeverRuns) {
  Scheduler scheduler;
  int runs = 0;
  const auto once = scheduler.scheduleAt(10, [&](MachineTime) { ++runs; });
  const auto every = scheduler.scheduleEvery(10, 10, [&](MachineTime) { ++runs; });
  scheduler.cancel(once);
  scheduler.cancel(every);
  scheduler.cancel(12345);  // unknown: ignored
  scheduler.runDue(1000);
  EXPECT_EQ(runs, 0);
}

TEST(Scheduler, AnActionMayCancelAnotherEventDueAtTheSameTime) {
  Scheduler scheduler;
  std::vector<int> ran;
  Scheduler::EventId second = 0;
  scheduler.scheduleAt(10, [&](MachineTime) {
    ran.push_back(1);
    scheduler.cancel(second);
  });
  second = scheduler.scheduleAt(10, [&](MachineTime) { ran.push_back(2); });
  scheduler.runDue(10);
  EXPECT_EQ(ran, (std::vector<int>{1}));
}

TEST(Scheduler, RescheduleMovesAnEventAndAOneShotMayMoveItselfAgain) {
  Scheduler scheduler;
  std::vector<MachineTime> ran;
  Scheduler::EventId id = 0;
  id = scheduler.scheduleAt(100, [&](MachineTime due) {
    ran.push_back(due);
    if (ran.size() < 3) {
      EXPECT_TRUE(scheduler.reschedule(id, due + 7));
    }
  });
  EXPECT_TRUE(scheduler.reschedule(id, 40));
  EXPECT_EQ(scheduler.nextDue(), MachineTime{40});
  scheduler.runDue(1000);
  EXPECT_EQ(ran, (std::vector<MachineTime>{40, 47, 54}));
  EXPECT_FALSE(scheduler.reschedule(id, 2000));  // it ran and is gone
  EXPECT_FALSE(scheduler.nextDue().has_value());
}

TEST(Scheduler, AMovedEventRunsAfterThoseAlreadyDueAtItsNewTime) {
  Scheduler scheduler;
  std::vector<int> ran;
  const auto moved = scheduler.scheduleAt(5, [&](MachineTime) { ran.push_back(1); });
  scheduler.scheduleAt(20, [&](MachineTime) { ran.push_back(2); });
  scheduler.reschedule(moved, 20);
  scheduler.runDue(20);
  EXPECT_EQ(ran, (std::vector<int>{2, 1}));
}

TEST(Scheduler, ACancelledRunningEventCannotBeMovedBackIn) {
  Scheduler scheduler;
  Scheduler::EventId id = 0;
  int runs = 0;
  id = scheduler.scheduleEvery(10, 10, [&](MachineTime due) {
    ++runs;
    scheduler.cancel(id);
    EXPECT_FALSE(scheduler.reschedule(id, due + 1));
  });
  scheduler.runDue(1000);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(scheduler.nextDue().has_value());
}

TEST(Scheduler, MovingAnEventFromAnotherThreadWhileItRunsTakesEffectAfterIt) {
  Scheduler scheduler;
  SlowAction slow;
  int storage = 0;
  std::atomic<int> runs{0};
  const auto id = scheduler.scheduleAt(5, [&](MachineTime) {
    if (runs.fetch_add(1) == 0) {
      slow(storage);
    }
  });
  std::thread runner([&] { scheduler.runDue(5); });
  slow.started.acquire();
  EXPECT_TRUE(scheduler.reschedule(id, 50));
  slow.cancelling.release();
  runner.join();
  EXPECT_EQ(scheduler.nextDue(), MachineTime{50});
  scheduler.runDue(50);
  EXPECT_EQ(runs.load(), 2);
}

}  // namespace
}  // namespace zanfly
