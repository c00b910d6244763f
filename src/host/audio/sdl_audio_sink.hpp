// The SDL audio sink: a 48,000 Hz mono callback device that renders the speaker timeline a
// fixed latency behind machine time. SDL is initialised for audio only, with its signal
// handlers and its log output left out; its own error chatter never reaches the screen.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/audio/audio_sink.hpp"
#include "host/audio/speaker_synthesiser.hpp"

namespace zanfly {

// SDL could not give an audio device; what() says why in SDL's words.
class AudioUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SdlAudioSink final : public AudioSink {
 public:
  struct Options {
    // Changes are known to the sink before they are due to be heard: 30 ms covers a tone clock
    // that runs a few milliseconds late and the callback's own period (512 frames, 10.7 ms).
    MachineTime latency_counts = countsFromMilliseconds(30);
    // When the device's pace and machine time part by more than this, the sink jumps back to
    // the right place (the wave's phase runs on). kForever lets the sink run at the device's
    // pace alone, from where it started (for a test that reads the disk driver's file).
    MachineTime resync_counts = countsFromMilliseconds(40);
    // Frames per callback: about 10.7 ms, small enough for the latency above.
    std::uint16_t buffer_frames = 512;
    // The SDL audio driver to use (nullptr: SDL's choice, which SDL_AUDIODRIVER steers).
    const char* driver = nullptr;
  };

  // How far behind machine time the first sample of each callback lay.
  struct LagStats {
    std::uint64_t callbacks = 0;
    MachineTime min_counts = 0;
    MachineTime max_counts = 0;
    MachineTime total_counts = 0;
  };

  // Machine thread, before the tones start. Opens and starts the device, which then owns
  // `reader` (attached to the timeline for this sink alone). `now` is called on the audio
  // thread and must be thread-safe. Throws AudioUnavailable.
  SdlAudioSink(SpeakerTimeline::Reader& reader, std::function<MachineTime()> now, Options options);
  SdlAudioSink(SpeakerTimeline::Reader& reader, std::function<MachineTime()> now)
      : SdlAudioSink(reader, std::move(now), Options{}) {}
  // Closes the device (waiting for a callback under way) and quits SDL's audio.
  ~SdlAudioSink() override;

  void finish(MachineTime) override {}

  // Any thread.
  const std::string& driverName() const { return driver_name_; }
  std::uint32_t bufferFrames() const { return buffer_frames_; }
  LagStats lagStats() const;

 private:
  static void callback(void* self, std::uint8_t* stream, int length_bytes);
  void fill(std::int16_t* samples, std::size_t frames);

  SpeakerTimeline::Reader& reader_;
  std::function<MachineTime()> now_;
  Options options_;
  SpeakerSynthesiser synthesiser_;
  std::vector<float> block_;  // sized at open; the callback never allocates
  bool anchored_ = false;
  std::string driver_name_;
  std::uint32_t buffer_frames_ = 0;
  std::atomic<std::uint64_t> lag_callbacks_{0};
  std::atomic<MachineTime> lag_min_counts_{kForever};
  std::atomic<MachineTime> lag_max_counts_{0};
  std::atomic<MachineTime> lag_total_counts_{0};
  bool subsystem_ = false;
  std::uint32_t device_ = 0;
};

}  // namespace zanfly
