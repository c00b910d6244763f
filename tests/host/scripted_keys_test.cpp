// Key scripts: parsing, errors, and keys arriving when machine time reaches them.
#include "host/scripted_keys.hpp"

#include <gtest/gtest.h>

#include "keyboard/key_poll.hpp"
#include "machine/machine_clock.hpp"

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

}  // namespace
}  // namespace zanfly
