// The scaffold of the recording's tests: a recording of an adapter in mode 6 and its speaker,
// under virtual time, with `step` called at every display refresh to change the screen or the
// sound, for `length` of machine time. Under virtual time the machine makes frames far faster
// than they can be written, whatever the step does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "host/recording/recording.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/machine_clock.hpp"
#include "machine/speaker_timeline.hpp"

namespace zanfly::testing {

struct RecordedRun {
  std::uint64_t frames = 0;
  std::size_t most_queued = 0;
  std::uint64_t looks = 0;
};

// `step(adapter, speaker, due, n)` runs at refresh n, machine time `due`.
using RecordingStep =
    std::function<void(CgaAdapter& adapter, SpeakerTimeline& speaker, MachineTime due, int n)>;

// `more(clock, speaker)`, when given, schedules further events before the run starts.
using MoreEvents = std::function<void(VirtualClock& clock, SpeakerTimeline& speaker)>;

inline RecordedRun recordRun(const RecordingOptions& options, MachineTime length,
                             const RecordingStep& step, const MoreEvents& more = {}) {
  VirtualClock clock;
  CgaAdapter adapter(AdapterKind::Color, 6);
  SpeakerTimeline speaker;
  Recording recording(options, adapter, speaker, clock);
  recording.start();
  clock.scheduler().scheduleEvery(1, kDisplayRefreshCounts, [&](MachineTime due) {
    step(adapter, speaker, due, static_cast<int>(due / kDisplayRefreshCounts));
  });
  if (more) {
    more(clock, speaker);
  }
  clock.waitUntil(length);
  const std::string line = recording.finish(clock.now());
  EXPECT_FALSE(recording.failed()) << line;
  return {recording.framesWritten(), recording.mostFramesQueued(), recording.looksTaken()};
}

}  // namespace zanfly::testing
