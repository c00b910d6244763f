// Tone output on virtual time: playTone's checks and conversions, the queue, the tone clock's
// timing as the speaker timeline records it, stopTones and drainTones.
#include "sound/tone_output.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>
#include <vector>

#include "machine/machine_clock.hpp"
#include "machine/speaker_timeline.hpp"
#include "runtime/run_time_error.hpp"
#include "sound/tone_entry.hpp"
#include "support/raised_error.hpp"

namespace zanfly {
namespace {

constexpr MachineTime kTick = kClockTickCounts;
constexpr MachineTime kPeriod = kTonePeriodCounts;

struct Request {
  std::int16_t frequency;
  double duration;
  ToneRequest expected;
};

TEST(ToneEntry, ChecksAndConversionsFollowTheTable) {
  const ToneRefused refused;
  const std::vector<Request> cases = {
      {211, 1.0, ToneEntry{5654, 32}},
      {501, 1.0, ToneEntry{2381, 32}},
      {37, 1.0, ToneEntry{32248, 32}},
      {32767, 1.0, ToneEntry{36, 32}},
      {36, 1.0, refused},
      {36, 0.0, ToneStop{}},
      {211, 0.01, ToneEntry{5654, 1}},
      {211, 1.0 / 64, ToneEntry{5654, 1}},
      {211, 3.0 / 64, ToneEntry{5654, 2}},
      {211, 5.0 / 64, ToneEntry{5654, 2}},
      {211, -1.0, refused},
      {211, 67'108'865.0, refused},
      {211, 2'048.0, ToneEntry{5654, 65'536}},
      {211, 67'108'864.0, ToneEntry{5654, 2'147'483'648U}},
      {211, std::numeric_limits<double>::quiet_NaN(), refused},
  };
  for (const Request& c : cases) {
    const ToneRequest got = decideTone(c.frequency, c.duration);
    ASSERT_EQ(got.index(), c.expected.index()) << c.frequency << " Hz, " << c.duration;
    if (const auto* entry = std::get_if<ToneEntry>(&c.expected)) {
      EXPECT_EQ(std::get<ToneEntry>(got), *entry) << c.frequency << " Hz, " << c.duration;
    }
  }
}

// A tone output on virtual time, already through start-up's stopTones.
class ToneOutputTest : public ::testing::Test {
 protected:
  ToneOutputTest() : reader_(timeline_.attachReader()) { tones_.stopTones(); }

  std::vector<SpeakerChange> changes() {
    while (const SpeakerChange* change = reader_.peek()) {
      taken_.push_back(*change);
      reader_.pop();
    }
    return taken_;
  }
  MachineTime waitUntilOff() {
    clock_.waitFor([this] { return tones_.outputState() == ToneOutput::OutputState::kOff; },
                   kForever);
    return clock_.now();
  }

  VirtualClock clock_;
  SpeakerTimeline timeline_;
  SpeakerTimeline::Reader& reader_;
  ToneOutput tones_{clock_, timeline_};
  std::vector<SpeakerChange> taken_;
};

TEST_F(ToneOutputTest, StartUpStopWaitsForTheNextClockTick) {
  EXPECT_EQ(clock_.now(), kTick);
  EXPECT_EQ(tones_.outputState(), ToneOutput::OutputState::kOff);
}

TEST_F(ToneOutputTest, FirstToneAfterStartUpWaitsForATickBoundary) {
  clock_.waitUntil(kTick + 5'000);
  tones_.playTone(211, 1.0);
  EXPECT_EQ(clock_.now(), 2 * kTick);
  EXPECT_EQ(tones_.outputState(), ToneOutput::OutputState::kPlaying);
  tones_.drainTones();
  const std::vector<SpeakerChange> expected = {{2 * kTick + kPeriod, 5654},
                                               {2 * kTick + 33 * kPeriod, 0}};
  EXPECT_EQ(changes(), expected);
}

TEST_F(ToneOutputTest, ATwoThousandTickToneSoundsExactlyItsPeriods) {
  tones_.playTone(211, 2'048.0);
  tones_.waitForQueuedTones();
  const auto got = changes();
  ASSERT_EQ(got.size(), 2U);
  EXPECT_EQ(got[1].at - got[0].at, 65'536 * kPeriod);
}

TEST_F(ToneOutputTest, BackToBackTonesStartInThePeriodThePreviousEnded) {
  for (const std::int16_t f : std::initializer_list<std::int16_t>{211, 212, 213}) {
    tones_.playTone(f, 1.0);
  }
  tones_.waitForQueuedTones();
  const MachineTime start = 2 * kTick + kPeriod;
  const std::vector<SpeakerChange> expected = {{start, toneDivisor(211)},
                                               {start + 32 * kPeriod, toneDivisor(212)},
                                               {start + 64 * kPeriod, toneDivisor(213)},
                                               {start + 96 * kPeriod, 0}};
  EXPECT_EQ(changes(), expected);
}

TEST_F(ToneOutputTest, FullQueueWaitsForSoundingToneToEnd) {
  for (int k = 0; k < 33; ++k) {
    tones_.playTone(static_cast<std::int16_t>(211 + k), 1.0);
  }
  ASSERT_EQ(tones_.waitingTones(), 32U);
  const MachineTime before = clock_.now();
  tones_.playTone(300, 1.0);
  const MachineTime second_start = 2 * kTick + 33 * kPeriod;
  EXPECT_EQ(before, 2 * kTick + kPeriod);  // the 33rd call waited for the first to start
  EXPECT_EQ(clock_.now(), second_start);
  EXPECT_EQ(changes().back(), (SpeakerChange{second_start, toneDivisor(212)}));
  EXPECT_EQ(tones_.waitingTones(), 32U);
}

struct IdleCase {
  double duration;            // of the only tone
  MachineTime off_after_end;  // from the tone's end to the output switching off
};

TEST_F(ToneOutputTest, IdleOutputSwitchesOffAfterOneToTwoTicks) {
  // The tone starts one period after a tick boundary, so a length of 31 ends on one.
  const std::vector<IdleCase> cases = {
      {1.0 / 32, 62 * kPeriod}, {30.0 / 32, 33 * kPeriod}, {31.0 / 32, 64 * kPeriod}};
  for (const IdleCase& c : cases) {
    const std::size_t seen = changes().size();
    tones_.playTone(440, c.duration);
    tones_.waitForQueuedTones();
    const MachineTime end = clock_.now();
    EXPECT_EQ(changes().size(), seen + 2);
    EXPECT_EQ(waitUntilOff() - end, c.off_after_end) << c.duration;
    EXPECT_GT(c.off_after_end, kTick);
    EXPECT_LE(c.off_after_end, 2 * kTick);
  }
}

TEST_F(ToneOutputTest, ToneQueuedWhileIdleStartsAtTheNextPeriod) {
  tones_.playTone(440, 1.0);
  tones_.waitForQueuedTones();
  clock_.waitUntil(clock_.now() + 3 * kPeriod + 100);
  const MachineTime called = clock_.now();
  tones_.playTone(880, 1.0);
  EXPECT_EQ(clock_.now(), called);  // no start-up wait
  tones_.waitForQueuedTones();
  const auto got = changes();
  ASSERT_EQ(got.size(), 4U);
  EXPECT_EQ(got[2].at, (called / kPeriod + 1) * kPeriod);
}

TEST_F(ToneOutputTest, StopTonesDropsQueuedTonesAtTheNextTick) {
  for (const std::int16_t f : std::initializer_list<std::int16_t>{211, 212, 213, 214}) {
    tones_.playTone(f, 1.0);
  }
  clock_.waitUntil(clock_.now() + 10 * kPeriod);
  tones_.stopTones();
  EXPECT_EQ(clock_.now(), 3 * kTick);
  EXPECT_EQ(tones_.outputState(), ToneOutput::OutputState::kOff);
  tones_.playTone(600, 1.0);  // a new queue
  EXPECT_EQ(clock_.now(), 4 * kTick);
  tones_.drainTones();
  const std::vector<SpeakerChange> expected = {{2 * kTick + kPeriod, toneDivisor(211)},
                                               {3 * kTick, 0},
                                               {4 * kTick + kPeriod, toneDivisor(600)},
                                               {4 * kTick + 33 * kPeriod, 0}};
  EXPECT_EQ(changes(), expected);
}

TEST_F(ToneOutputTest, DrainTonesReturnsAfterTheLastToneAndAFurtherTick) {
  for (const std::int16_t f : std::initializer_list<std::int16_t>{211, 212, 213}) {
    tones_.playTone(f, 1.0);
  }
  tones_.drainTones();
  const MachineTime last_end = 2 * kTick + 97 * kPeriod;
  EXPECT_EQ(changes().back(), (SpeakerChange{last_end, 0}));
  EXPECT_EQ(clock_.now(), (last_end / kTick + 1) * kTick);
  EXPECT_EQ(tones_.outputState(), ToneOutput::OutputState::kOff);
}

TEST_F(ToneOutputTest, RefusedCallsRaiseErrorFiveAndChangeNothing) {
  tones_.playTone(211, 1.0);
  tones_.playTone(212, 1.0);
  const MachineTime now = clock_.now();
  EXPECT_EQ(testing::raisedError([&] { tones_.playTone(36, 1.0); }), kErrorIllegalCall);
  EXPECT_EQ(testing::raisedError([&] { tones_.playTone(211, -1.0); }), kErrorIllegalCall);
  EXPECT_EQ(testing::raisedError([&] { tones_.playTone(211, 67'108'865.0); }), kErrorIllegalCall);
  EXPECT_EQ(clock_.now(), now);
  EXPECT_EQ(tones_.waitingTones(), 2U);  // the first starts at the next tone period
  EXPECT_EQ(tones_.outputState(), ToneOutput::OutputState::kPlaying);
}

TEST_F(ToneOutputTest, DurationZeroStopsTheOutputWhateverTheFrequency) {
  tones_.playTone(211, 1.0);
  tones_.playTone(36, 0.0);
  EXPECT_EQ(clock_.now(), 3 * kTick);
  EXPECT_EQ(tones_.outputState(), ToneOutput::OutputState::kOff);
  EXPECT_EQ(changes().back(), (SpeakerChange{3 * kTick, 0}));
}

TEST_F(ToneOutputTest, TheToneClockPassesOnOneClockTickEveryThirtyTwoPeriods) {
  tones_.playTone(211, 10.0);
  tones_.waitForQueuedTones();
  // From 2 ticks to the end at 2 ticks + 321 periods: the ticks at 3 to 12.
  EXPECT_EQ(tones_.ticksPassedOn(), 10U);
}

}  // namespace
}  // namespace zanfly
