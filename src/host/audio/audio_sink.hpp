// Audio sinks: where the speaker's sound goes. Each reads the speaker timeline through its own
// reader, on its own thread; the machine never waits for a sink. The null sink is the port that
// every test and a machine without audio use.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "machine/machine_time.hpp"
#include "machine/speaker_timeline.hpp"

namespace zanfly {

class AudioSink {
 public:
  AudioSink() = default;
  AudioSink(const AudioSink&) = delete;
  AudioSink& operator=(const AudioSink&) = delete;
  // Stops the sink's thread and gives back its host resources. Any thread but the sink's own.
  virtual ~AudioSink() = default;

  // Machine thread, at most once, when the program has ended at machine time `end`: the sink
  // completes what it owes up to `end` (a file is written out). Must not be called from the
  // sink's own thread; may block for as long as writing takes, never for machine time.
  virtual void finish(MachineTime end) = 0;

  // Any thread: the machine time whose sound the listener hears now (what the device has
  // played, not what it was given), so that the picture of that moment can be shown with it;
  // nullopt when nothing is heard (no device, a device resting), and pictures show at once.
  virtual std::optional<MachineTime> heardTime() const { return std::nullopt; }
};

// Hears nothing, costs nothing.
class NullAudioSink final : public AudioSink {
 public:
  void finish(MachineTime) override {}
};

// Machine thread, before the tones start. The best sink the host has: the sound server itself,
// else an SDL audio device; without one, the null sink.
// Without a device `notice` is called once with a one-line message (without the program's
// name, which the caller puts before it). `now` gives machine time.
// `gain` is the device's level, 0 to 1 of the speaker's full scale.
std::unique_ptr<AudioSink> openSpeakerSink(SpeakerTimeline& timeline,
                                           std::function<MachineTime()> now,
                                           const std::function<void(std::string_view)>& notice,
                                           float gain = 1.0F);

}  // namespace zanfly
