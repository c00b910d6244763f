// Real time: machine time moves only where the program waits, each wait ends at exactly its
// machine time and sleeps until the host's present reaches it; the host's delays never move
// machine time, short ones are made up and long ones dropped. Keys typed on the host enter at
// the end of the wait that first sees them. Nothing spins: a program polling the keyboard in a
// loop sleeps without deadline until a key or a stop, and the tone clock wakes the machine
// thread at tone boundaries, not at every tone period. Wake-ups are counted through the clock's
// test hook; the few lower bounds on time are the waits' own.
#include "host/clock/real_clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>
#include <vector>

#include "keyboard/key_poll.hpp"
#include "machine/keyboard_buffer.hpp"
#include "machine/speaker_timeline.hpp"
#include "sound/tone_output.hpp"

namespace zanfly {
namespace {

// A machine thread in the program's final wait: it polls until a key comes or the run stops.
// Its first polls step (VirtualClock::kPausingPolls, as an alarm pass would); the constructor
// returns once it sleeps without a deadline, and the wake-ups counted are those from there on.
class FinalWait {
 public:
  FinalWait() {
    clock_.setAtWaitEnd([this] { keyboard_.admitTyped(); });
    keyboard_.setObserver([this](PcKey) { taken_at_ = clock_.now(); });
    clock_.setSleepHook([this](bool has_deadline) {
      if (has_deadline) {
        sleeps_with_deadline_.fetch_add(1);
      } else {
        asleep_.release();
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
  // Each stepping poll's sleep wakes once; what is left are the wake-ups of the deep sleep.
  std::uint64_t machineWakeUps() const {
    return clock_.wakeUps().machine - static_cast<std::uint64_t>(sleeps_with_deadline_.load());
  }
  int sleepsWithDeadline() const { return sleeps_with_deadline_.load(); }
  MachineTime takenAt() const { return taken_at_.load(); }

 private:
  RealClock clock_;
  KeyboardBuffer keyboard_{[this] { clock_.notify(); }};
  std::counting_semaphore<1 << 20> asleep_{0};
  std::atomic<int> sleeps_with_deadline_{0};
  std::atomic<MachineTime> taken_at_{0};
  std::string outcome_;
  std::jthread machine_;
};

TEST(RealClock, AKeyPollLoopSleepsWithoutDeadlineAndWakesOnceForATypedKey) {
  FinalWait wait;
  EXPECT_EQ(wait.machineWakeUps(), 0U);
  wait.keyboard().type({'a', 0x1E});
  EXPECT_EQ(wait.end(), "key");
  EXPECT_EQ(wait.machineWakeUps(), 1U);
  EXPECT_LE(wait.sleepsWithDeadline(), VirtualClock::kPausingPolls);
  // Taken where the poll that saw it ended, past the stepping polls.
  EXPECT_GE(wait.takenAt(), VirtualClock::kPausingPolls * VirtualClock::kIdleStepCounts);
  EXPECT_EQ(wait.takenAt(), wait.clock().now());
}

TEST(RealClock, AKeyPollLoopWakesOnceForAStopRequest) {
  FinalWait wait;
  wait.clock().requestStop("window closed");
  EXPECT_EQ(wait.end(), "stopped");
  EXPECT_EQ(wait.machineWakeUps(), 1U);
}

// Under real time as under virtual time: each event at its own machine time, and the loop ends
// exactly at the event that brings the key, not where the host happened to be.
TEST(RealClock, AKeyPollLoopRunsEachEventAtItsTimeAndEndsExactlyAtTheScriptedKey) {
  RealClock clock;
  KeyboardBuffer keyboard([&] { clock.notify(); });
  MachineTime taken_at = 0;
  keyboard.setObserver([&](PcKey) { taken_at = clock.now(); });
  std::vector<MachineTime> quiet;
  // Past the stepping polls (64 of 256 counts), so that the loop waits for a change.
  const MachineTime start = 20'000;
  for (int k = 1; k <= 20; ++k) {
    clock.scheduler().scheduleAt(start + static_cast<MachineTime>(k) * 100,
                                 [&](MachineTime due) { quiet.push_back(due); });
  }
  const MachineTime key_at = start + countsFromMilliseconds(3);
  clock.scheduler().scheduleAt(key_at, [&](MachineTime) {
    keyboard.push({'b', 0x30});  // a scripted key: the buffer notifies
  });
  int polls = 0;
  while (pollKey(keyboard, clock).empty()) {
    ++polls;
  }
  ASSERT_EQ(quiet.size(), 20U);
  EXPECT_EQ(quiet.front(), start + 100);
  EXPECT_EQ(quiet.back(), start + 2'000);
  EXPECT_EQ(clock.now(), key_at);
  EXPECT_EQ(taken_at, key_at);
  EXPECT_EQ(polls, VirtualClock::kPausingPolls + 1);  // the quiet events end no poll
  EXPECT_GE(clock.present(), key_at);
}

TEST(RealClock, TheToneClockWakesTheMachineThreadAtToneBoundariesNotAtEveryTonePeriod) {
  RealClock clock;
  SpeakerTimeline timeline([&clock] { return clock.now(); });
  constexpr int kTones = 3;
  ToneOutput tones(clock, timeline);
  tones.stopTones();
  const std::uint64_t before = clock.wakeUps().machine;
  for (int k = 0; k < kTones; ++k) {
    tones.playTone(static_cast<std::int16_t>(400 + k), 1.0);  // a clock tick: 32 tone periods
  }
  tones.drainTones();
  const std::uint64_t woken = clock.wakeUps().machine - before;
  // Per tone its start and its end, the first tick's wait and the drain's tick besides.
  // Ticking would wake it 32 times a tone.
  EXPECT_LE(woken, static_cast<std::uint64_t>(2 * kTones + 4));
  EXPECT_GE(woken, static_cast<std::uint64_t>(kTones));
}

// Real time takes real time: these waits are a few milliseconds.
TEST(RealClock, EventsRunOnTheMachineThreadAtTheirOwnMachineTime) {
  RealClock clock;
  std::thread::id ran_on;
  const MachineTime due = countsFromMilliseconds(3);
  bool fired = false;
  clock.scheduler().scheduleAt(due, [&](MachineTime) {
    fired = true;
    ran_on = std::this_thread::get_id();
  });
  EXPECT_TRUE(clock.waitFor([&] { return fired; }, kForever));
  EXPECT_EQ(clock.now(), due);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_GE(clock.present(), due);
}

TEST(RealClock, AnotherThreadsNotifyEndsAWaitThatHasNoDeadline) {
  RealClock clock;
  KeyboardBuffer buffer([&] { clock.notify(); });
  std::jthread typist([&] { buffer.push({'a', 0x1E}); });
  EXPECT_TRUE(clock.waitFor([&] { return buffer.hasKey(); }, kForever));
  EXPECT_EQ(clock.now(), 0U);  // nothing was due: machine time stood still
}

// A key typed while the machine waits enters the buffer where the wait ends, at its machine
// time exactly, whenever during the wait it came.
TEST(RealClock, ATypedKeyEntersTheBufferAtTheMachineTimeOfTheWaitsEnd) {
  RealClock clock;
  std::binary_semaphore asleep{0};
  clock.setSleepHook([&](bool) { asleep.release(); });
  KeyboardBuffer buffer([&] { clock.notify(); });
  std::vector<MachineTime> taken;
  buffer.setObserver([&](PcKey) { taken.push_back(clock.now()); });
  clock.setAtWaitEnd([&] { buffer.admitTyped(); });
  std::jthread typist([&] {
    asleep.acquire();
    buffer.type({'a', 0x1E});
  });
  const MachineTime end = countsFromMilliseconds(20);
  clock.waitUntil(end);
  typist.join();
  EXPECT_EQ(clock.now(), end);
  EXPECT_EQ(taken, (std::vector<MachineTime>{end}));
  EXPECT_EQ(buffer.take(), (PcKey{'a', 0x1E}));
}

// The host's delays: a short one is made up (the pace keeps to machine time, no drift), a long
// one (a stopped process) is dropped instead of raced through; machine time is the same.
TEST(RealClock, AShortStallIsMadeUpAndALongOneDropped) {
  RealClock clock;
  clock.waitUntil(countsFromMilliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(40));  // the host stalls
  clock.waitUntil(countsFromMilliseconds(10));
  EXPECT_EQ(clock.now(), countsFromMilliseconds(10));
  EXPECT_GE(clock.present(), countsFromMilliseconds(45));  // behind, catching up

  clock.waitUntil(countsFromMilliseconds(60));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // past kCatchUpCounts
  clock.waitUntil(countsFromMilliseconds(70));
  EXPECT_EQ(clock.now(), countsFromMilliseconds(70));
  EXPECT_LT(clock.present(), countsFromMilliseconds(70) + SteadyPace::kCatchUpCounts);
}

// What a sound device plays by: during a wait it follows the host's present, and never passes
// the machine time the wait ends at (what sounds until then is all known).
TEST(RealClock, HostNowFollowsThePresentDuringAWaitAndNeverPassesItsEnd) {
  RealClock clock;
  const MachineTime end = countsFromMilliseconds(30);
  std::atomic<bool> done{false};
  std::vector<MachineTime> heard;
  std::jthread device([&] {
    while (!done) {
      heard.push_back(clock.hostNow());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  clock.waitUntil(end);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the program computes at `end`
  done = true;
  device.join();
  ASSERT_FALSE(heard.empty());
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
  EXPECT_LE(heard.back(), end);
  EXPECT_GT(
      std::count_if(heard.begin(), heard.end(), [&](MachineTime t) { return t > 0 && t < end; }),
      0);
}

// The hook tells a front end that the machine thread's burst of work is over: before a sleep,
// never for a wait that need not sleep.
TEST(RealClock, BeforeWaitHookRunsOnlyWhenTheWaiterSleeps) {
  RealClock clock;
  int hooked = 0;
  clock.setBeforeWait([&] { ++hooked; });
  EXPECT_TRUE(clock.waitFor([] { return true; }, kForever));
  EXPECT_EQ(hooked, 0);
  clock.waitUntil(clock.now() + countsFromMilliseconds(5));
  EXPECT_GE(hooked, 1);
}

// Waits that end within the lead of the host's present take no sleep of their own: a run of
// key polls sleeps about once per lead instead of once per poll, and machine time never gets
// more than the lead ahead of the present. The host's present, as the sound sinks read it,
// stays the present meanwhile. With the default lead and with an unwatched run's longer one.
TEST(RealClock, ShortWaitsRunAheadOfThePresentByAtMostTheLead) {
  for (const MachineTime lead : {VirtualClock::kLeadCounts, countsFromMilliseconds(3)}) {
    SCOPED_TRACE(lead);
    RealClock clock;
    clock.setLead(lead);
    int sleeps = 0;
    clock.setSleepHook([&](bool) { ++sleeps; });
    clock.waitUntil(countsFromMilliseconds(5));  // the pace starts
    sleeps = 0;
    constexpr int kPolls = 40;  // 8.6 ms of idle steps, fewer than the pausing polls
    bool ahead = false;
    for (int k = 0; k < kPolls; ++k) {
      clock.idle();
      const MachineTime host_now = clock.hostNow();
      const MachineTime present = clock.present();
      EXPECT_LE(clock.now(), present + lead);
      EXPECT_LE(host_now, present);
      ahead = ahead || clock.now() > present + lead / 2;
    }
    EXPECT_EQ(clock.now(),
              countsFromMilliseconds(5) + kPolls * VirtualClock::kIdleStepCounts);  // exact
    const MachineTime stepped = kPolls * VirtualClock::kIdleStepCounts;
    EXPECT_LE(sleeps, static_cast<int>(stepped / lead) + 1);
    EXPECT_GE(sleeps, 1);  // a lead is taken back, not kept growing
    if (lead > VirtualClock::kLeadCounts) {
      EXPECT_TRUE(ahead);  // the longer lead is used
    }
  }
}

}  // namespace
}  // namespace zanfly
