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
    // How far behind machine time the sink renders. A callback renders one buffer (10.7 ms)
    // at once and the tone clock records a change a fraction of a millisecond late, so every
    // change must be known 11 ms after it is due; 25 ms leaves room for a late callback, and
    // with the device's own buffer the speaker is heard about 36 ms after machine time.
    MachineTime latency_counts = countsFromMilliseconds(25);
    // When the device's pace and machine time part by more than this, the sink jumps to the
    // right place (the wave's phase runs on). Above a callback's jitter (one buffer), and small
    // enough that a buffer never reaches past the present (25 - 12 - 10.7 > 0). A device whose
    // clock runs true needs it only when the program stalls. kForever lets the sink run at the
    // device's pace alone, from where it started (for a test that reads the disk driver's
    // file).
    MachineTime resync_counts = countsFromMilliseconds(12);
    // Frames per callback: about 10.7 ms, small enough for the latency above.
    std::uint16_t buffer_frames = 512;
    // The SDL audio driver to use (nullptr: SDL's choice, which SDL_AUDIODRIVER steers).
    const char* driver = nullptr;
    // The level the device plays at, 0 (silence, the device still running) to 1 (the
    // speaker's full scale, as recordings keep it).
    float gain = 1.0F;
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
  void recordLag(MachineTime lag);
  void render(std::int16_t* samples, std::size_t frames);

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
