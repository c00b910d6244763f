// Key scripts: parsing, errors, and keys arriving when machine time reaches them.
#include "host/key_script/scripted_keys.hpp"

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

TEST(KeyScript, WrittenKeysReadBackAsTheSameKeysAtTheSameMachineTimes) {
  std::vector<std::string> names = {"Space", "Enter",  "Esc", "Tab",  "Backspace",
                                    "F1",    "F12",    "Up",  "PgDn", "Del",
                                    "Alt+x", "Ctrl+c", ":",   "~",    "A"};
  for (char c = '!'; c <= '~'; ++c) {
    if (c != ',') {
      names.emplace_back(1, c);
    }
  }
  for (const MachineTime at :
       {MachineTime{0}, MachineTime{1}, MachineTime{1'193'181}, MachineTime{123'456'789'012}}) {
    for (const std::string& name : names) {
      const PcKey key = *pcKeyFromName(name);
      const auto written = keyScriptName(key);
      ASSERT_TRUE(written) << name;
      const auto read = parseKeyScript(keyScriptSeconds(at) + ":" + *written);
      ASSERT_EQ(read.size(), 1U) << name;
      EXPECT_EQ(read[0].key, key) << name;
      EXPECT_EQ(read[0].at, at) << name << " at " << at;
    }
  }
  EXPECT_FALSE(keyScriptName(*pcKeyFromName(",")));
}

TEST(KeyScript, AFileHoldsItemsOnOneLineOrOneALine) {
  const auto one_line = parseKeyScriptFile("1:a,2:Enter\n");
  const auto a_line = parseKeyScriptFile("1:a\r\n\n2:Enter\n\n");
  ASSERT_EQ(one_line.size(), 2U);
  ASSERT_EQ(a_line.size(), 2U);
  EXPECT_EQ(one_line[1].key, a_line[1].key);
  EXPECT_EQ(one_line[1].at, a_line[1].at);
  EXPECT_TRUE(parseKeyScriptFile("").empty());
  EXPECT_THROW(parseKeyScriptFile("1:a\n0:b\n"), KeyScriptError);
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
