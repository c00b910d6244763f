// Key scripts: parsing, errors, and keys arriving when machine time reaches them.
#include "host/scripted_keys.hpp"

#include <gtest/gtest.h>

#include "host/real_clock.hpp"
#include "keyboard/key_poll.hpp"

namespace zanfly {
namespace {

TEST(KeyScript, ParsesTimesExactlyAndKeyNames) {
  const auto keys = parseKeyScript("2.5:a,4:Enter,4.000000001:F1");
  ASSERT_EQ(keys.size(), 3U);
  EXPECT_EQ(keys[0].at, countsFromMilliseconds(2500));
  EXPECT_EQ(keys[0].key, (PcKey{'a', 0x1E}));
  EXPECT_EQ(keys[1].at, 4 * kTimerInputHz);
  EXPECT_EQ(keys[1].key, (PcKey{13, 0x1C}));
  EXPECT_EQ(keys[2].key, (PcKey{0, 59}));
  EXPECT_TRUE(parseKeyScript("").empty());
  EXPECT_EQ(parseKeyScript("1::").at(0).key.character, ':');
}

TEST(KeyScript, BadItemsAreNamedInTheMessage) {
  struct Bad {
    const char* script;
    const char* named;
  };
  for (const Bad& bad : {Bad{"2.5:Foo", "Foo"}, Bad{"x:a", "x"}, Bad{"3", "3"},
                         Bad{"2:a,1:b", "1:b"}, Bad{"1.:a", "1."}, Bad{"-1:a", "-1"}}) {
    try {
      parseKeyScript(bad.script);
      ADD_FAILURE() << bad.script << " was accepted";
    } catch (const KeyScriptError& error) {
      EXPECT_NE(std::string(error.what()).find(bad.named), std::string::npos) << error.what();
    }
  }
}

TEST(KeyScript, KeysArriveWhenMachineTimeReachesThem) {
  VirtualClock clock;
  KeyboardBuffer buffer([&] { clock.notify(); });
  scheduleKeys(clock.scheduler(), buffer, parseKeyScript("0.5:a,1:b"));
  clock.waitUntil(countsFromMilliseconds(499));
  EXPECT_FALSE(buffer.hasKey());
  EXPECT_TRUE(clock.waitFor([&] { return buffer.hasKey(); }, kForever));
  EXPECT_EQ(clock.now(), countsFromMilliseconds(500));
  EXPECT_EQ(pollKey(buffer, clock), ByteString{'a'});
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
