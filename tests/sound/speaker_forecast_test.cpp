// The tone output's forecast of the speaker, replayed by ForeseenSpeaker, gives exactly the
// changes the speaker timeline records once machine time has reached them: whether its reader
// takes each change when it is due (as the page's audio thread does) or everything at the end.
#include "machine/speaker_forecast.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine_clock.hpp"
#include "machine/speaker_timeline.hpp"
#include "sound/tone_output.hpp"

namespace zanfly {
namespace {

struct Step {
  enum Kind { kPlay, kWait, kStop, kDrain } kind;
  std::int16_t frequency = 0;
  double duration = 0.0;  // kPlay: clock ticks; kWait: counts
};

Step play(std::int16_t frequency, double duration = 1.0) {
  return {Step::kPlay, frequency, duration};
}
Step wait(MachineTime counts) {
  return {Step::kWait, 0, static_cast<double>(counts)};
}
const Step kStop{Step::kStop};
const Step kDrain{Step::kDrain};

struct Scenario {
  std::string name;
  std::vector<Step> steps;
};

std::vector<Step> alarm(int passes, std::int16_t from = 211) {
  std::vector<Step> steps;
  for (int k = 0; k < passes; ++k) {
    steps.push_back(play(static_cast<std::int16_t>(from + k % 5)));
  }
  return steps;
}

std::vector<Step> joined(std::vector<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

std::vector<SpeakerChange> takeAll(SpeakerTimeline::Reader& reader, MachineTime until) {
  std::vector<SpeakerChange> taken;
  while (const SpeakerChange* change = reader.peek()) {
    if (change->at > until) {
      break;
    }
    taken.push_back(*change);
    reader.pop();
  }
  return taken;
}

void runScenario(const Scenario& scenario, bool read_when_due) {
  VirtualClock clock;
  SpeakerTimeline timeline;
  SpeakerTimeline::Reader& recorded = timeline.attachReader();
  ForeseenSpeaker foreseen;
  std::vector<SpeakerChange> replayed;
  {
    ToneOutput tones(clock, timeline, &foreseen);
    tones.stopTones();
    for (const Step& step : scenario.steps) {
      switch (step.kind) {
        case Step::kPlay: tones.playTone(step.frequency, step.duration); break;
        case Step::kWait:
          clock.waitUntil(clock.now() + static_cast<MachineTime>(step.duration));
          break;
        case Step::kStop: tones.stopTones(); break;
        case Step::kDrain: tones.drainTones(); break;
      }
      if (read_when_due) {
        const auto due = takeAll(foreseen, clock.now());
        replayed.insert(replayed.end(), due.begin(), due.end());
      }
    }
    tones.drainTones();
  }
  const auto rest = takeAll(foreseen, kForever);
  replayed.insert(replayed.end(), rest.begin(), rest.end());
  const auto expected = takeAll(recorded, kForever);
  ASSERT_GE(expected.size(), 2U) << scenario.name;
  EXPECT_EQ(replayed, expected) << scenario.name << (read_when_due ? ", read when due" : "");
  EXPECT_EQ(foreseen.lostChanges(), 0U);
}

TEST(SpeakerForecast, ReplayedItGivesTheTimelinesChanges) {
  const std::vector<Scenario> scenarios = {
      {"one tone", {play(211)}},
      {"the alarm filling the queue and waiting on it", alarm(80)},
      {"the same pitch twice in a row", {play(300), play(300), play(301)}},
      {"a gap, the output idle, then a tone", {play(211), wait(40'000), play(400, 0.5)}},
      {"a gap long enough to switch off", {play(211), wait(5 * kClockTickCounts), play(250)}},
      {"a stop with tones queued, then new tones", joined({alarm(40), {kStop}, alarm(5, 400)})},
      {"a stop after a wait inside a tone", joined({alarm(3), {wait(30'000), kStop}})},
      {"duration 0 stops", joined({alarm(10), {play(100, 0.0)}, alarm(2)})},
      {"drain, then more", joined({alarm(6), {kDrain}, alarm(6, 480)})},
      {"tones of one period", {play(1000, 1.0 / 32), play(2000, 1.0 / 32), play(37, 3.0)}},
      {"an inaudible divisor", {play(32767), play(211)}},
  };
  for (const Scenario& scenario : scenarios) {
    runScenario(scenario, true);
    runScenario(scenario, false);
  }
}

TEST(SpeakerForecast, AStopWithdrawsWhatWasForeseenFromItsTime) {
  ForeseenSpeaker foreseen;
  foreseen.toneQueued(100, 200, 5000);
  foreseen.toneQueued(200, 300, 4000);
  foreseen.toneQueued(300, 400, 3000);
  foreseen.stopped(250);
  const std::vector<SpeakerChange> expected = {{100, 5000}, {200, 4000}, {250, 0}};
  EXPECT_EQ(takeAll(foreseen, kForever), expected);
}

}  // namespace
}  // namespace zanfly
