// Real time's sleeps: a program polling the keyboard in a loop sleeps until a key, a stop or an
// event's notify(), with no deadline and no wake-up for anything else; the tone clock's timer
// thread wakes at tone boundaries, not at every tone period. Wake-ups are counted through the
// clock's test hook, never timed. Events run on the timer thread and wake the waiter; a wait
// never ends before its deadline.
#include "host/clock/real_clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <semaphore>
#include <thread>

#include "keyboard/key_poll.hpp"
#include "machine/keyboard_buffer.hpp"
#include "machine/speaker_timeline.hpp"
#include "sound/tone_output.hpp"

namespace zanfly {
namespace {

// A machine thread in the program's final wait: it polls until a key comes or the run stops.
// Its first polls pause briefly each (RealClock::kPausingPolls, as an alarm pass would); the
// constructor returns once it sleeps without a deadline, and the wake-ups counted are those
// from there on.
class FinalWait {
 public:
  FinalWait() {
    clock_.setSleepHook([this](RealClock::Sleeper who, bool has_deadline) {
      if (who == RealClock::Sleeper::kMachine) {
        if (has_deadline) {
          sleeps_with_deadline_.fetch_add(1);
        } else {
          asleep_.release();
        }
      }
    });
    machine_ = std::jthread([this] {
      try {
        while (pollKey(keyboard_, clock_).empty()) {
        }
        outcome_ = "key";
      } catch (const MachineStopped&) {
        outcome_ = "stopped";
      }
    });
    asleep_.acquire();  // the loop is asleep
  }
  ~FinalWait() {
    clock_.requestStop("test over");
    if (machine_.joinable()) {
      machine_.join();
    }
  }
  FinalWait(const FinalWait&) = delete;
  FinalWait& operator=(const FinalWait&) = delete;

  RealClock& clock() { return clock_; }
  KeyboardBuffer& keyboard() { return keyboard_; }
  // Waits for the machine thread to end and says why it did.
  std::string end() {
    machine_.join();
    return outcome_;
  }
  // Each pausing poll's sleep wakes once; what is left are the wake-ups of the deep sleep.
  std::uint64_t machineWakeUps() const {
    return clock_.wakeUps().machine - static_cast<std::uint64_t>(sleeps_with_deadline_.load());
  }
  int sleepsWithDeadline() const { return sleeps_with_deadline_.load(); }

 private:
  RealClock clock_;
  KeyboardBuffer keyboard_{[this] { clock_.notify(); }};
  std::counting_semaphore<1 << 20> asleep_{0};
  std::atomic<int> sleeps_with_deadline_{0};
  std::string outcome_;
  std::jthread machine_;
};

TEST(RealClock, AKeyPollLoopSleepsWithoutDeadlineAndWakesOnceForAKey) {
  FinalWait wait;
  EXPECT_EQ(wait.machineWakeUps(), 0U);
  wait.keyboard().push({'a', 0x1E});
  EXPECT_EQ(wait.end(), "key");
  EXPECT_EQ(wait.machineWakeUps(), 1U);
  EXPECT_EQ(wait.sleepsWithDeadline(), RealClock::kPausingPolls);
}

TEST(RealClock, AKeyPollLoopWakesOnceForAStopRequest) {
  FinalWait wait;
  wait.clock().requestStop("window closed");
  EXPECT_EQ(wait.end(), "stopped");
  EXPECT_EQ(wait.machineWakeUps(), 1U);
}

TEST(RealClock, AKeyPollLoopWakesForTheEventThatNotifiesAndForNoOther) {
  FinalWait wait;
  std::atomic<int> quiet_events{0};
  const MachineTime start = wait.clock().now();
  for (int k = 1; k <= 20; ++k) {
    wait.clock().scheduler().scheduleAt(start + static_cast<MachineTime>(k) * 100,
                                        [&](MachineTime) { quiet_events.fetch_add(1); });
  }
  wait.clock().scheduler().scheduleAt(start + countsFromMilliseconds(3), [&](MachineTime) {
    wait.keyboard().push({'b', 0x30});  // a scripted key: the buffer notifies
  });
  EXPECT_EQ(wait.end(), "key");
  EXPECT_EQ(quiet_events.load(), 20);
  EXPECT_EQ(wait.machineWakeUps(), 1U);
}

TEST(RealClock, TheTimerThreadSleepsWithoutDeadlineWhileNothingIsScheduled) {
  std::binary_semaphore asleep{0};
  std::atomic<bool> deadline{true};
  RealClock clock;
  clock.setSleepHook([&](RealClock::Sleeper who, bool has_deadline) {
    if (who == RealClock::Sleeper::kTimer) {
      deadline = has_deadline;
      asleep.release();
    }
  });
  // The hook was set after the thread may already sleep: an event gets it to look again.
  std::binary_semaphore ran{0};
  clock.scheduler().scheduleAt(clock.now() + 1, [&](MachineTime) { ran.release(); });
  ran.acquire();
  for (;;) {
    asleep.acquire();
    if (!deadline.load()) {
      break;
    }
  }
  EXPECT_FALSE(clock.scheduler().nextDue().has_value());
}

TEST(RealClock, TheToneClockWakesTheTimerThreadAtToneBoundariesNotAtEveryTonePeriod) {
  RealClock clock;
  SpeakerTimeline timeline([&clock] { return clock.now(); });
  constexpr int kTones = 3;
  ToneOutput tones(clock, timeline);
  tones.stopTones();
  const std::uint64_t before = clock.wakeUps().timer;
  for (int k = 0; k < kTones; ++k) {
    tones.playTone(static_cast<std::int16_t>(400 + k), 1.0);  // a clock tick: 32 tone periods
  }
  tones.drainTones();
  const std::uint64_t woken = clock.wakeUps().timer - before;
  // Per tone: its start (the last one's end besides); the clock's start and the first tone's
  // rescheduling look again. Ticking would wake it 32 times a tone.
  EXPECT_LE(woken, static_cast<std::uint64_t>(kTones + 4));
  EXPECT_GE(woken, static_cast<std::uint64_t>(kTones));
}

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

// The hook tells a front end that the machine thread's burst of work is over: before a wait
// that may block and before an idle poll that yields, never for a wait that need not block.
TEST(RealClock, BeforeWaitHookRunsOnlyWhenTheWaiterMayBlock) {
  RealClock clock;
  int hooked = 0;
  clock.setBeforeWait([&] { ++hooked; });
  EXPECT_TRUE(clock.waitFor([] { return true; }, kForever));
  EXPECT_EQ(hooked, 0);
  clock.waitUntil(clock.now() + countsFromMilliseconds(1));
  EXPECT_GE(hooked, 1);
  hooked = 0;
  clock.idle();  // a single poll returns at once
  EXPECT_EQ(hooked, 0);
  for (int poll = 0; poll < 100 && hooked == 0; ++poll) {
    clock.idle();  // a tight loop of polls yields
  }
  EXPECT_EQ(hooked, 1);
}

}  // namespace
}  // namespace zanfly
