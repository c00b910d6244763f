// The SDL audio sink: a 48,000 Hz mono callback device that renders the speaker timeline a
// fixed latency behind machine time. SDL is initialised for audio only, with its signal
// handlers and its log output left out; its own error chatter never reaches the screen.
//
// The sink rests: once the speaker has been silent and its sound has died away for a while,
// the device is closed (SDL's audio thread keeps waking while a device is only paused), and
// the next change of the speaker opens it again. The device renders a fixed latency behind
// machine time, so a device opened within that latency plays the change at its place: no
// gap and no added latency; the stream equals one rendered without resting.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/audio_sink.hpp"
#include "host/audio/heard_clock.hpp"
#include "host/audio/speaker_synthesiser.hpp"

namespace zanfly {

// SDL could not give an audio device; what() says why in SDL's words.
class AudioUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How far behind machine time the first sample of each callback lay.
struct SinkLagStats {
  std::uint64_t callbacks = 0;
  MachineTime min_counts = 0;
  MachineTime max_counts = 0;
  MachineTime total_counts = 0;
};

// The sink's rendering without the device: each buffer placed a fixed latency behind machine
// time, and when the speaker has rested long enough for the device to close. One thread at a
// time (the device's callback); pure apart from the reader.
class SinkRenderer {
 public:
  struct Timing {
    MachineTime latency_counts = 0;
    MachineTime resync_counts = 0;
    MachineTime rest_after_counts = 0;
    float gain = 1.0F;  // 0 (silence, the device still running) to 1 (the speaker's full scale)
  };

  SinkRenderer(SpeakerTimeline::Reader& reader, Timing timing) : reader_(reader), timing_(timing) {}

  // Renders `frames` samples for a callback at machine time `now`; returns the synthesiser's
  // index of the first.
  std::uint64_t fill(std::int16_t* samples, std::size_t frames, MachineTime now);
  // How many of `wanted` samples a fill at machine time `now` may render and still end
  // `margin` before `now` (the tone clock records a change a moment after it is due, and a
  // change rendered before it is recorded would be heard late).
  std::size_t readyFrames(std::size_t wanted, MachineTime now, MachineTime margin) const;
  // True when the speaker has been silent and settled for the rest time and no change waits:
  // the device may close. Every sample it would render until the next change is 0.
  bool mayRest() const;
  // The device opens again: the next fill takes up its place behind machine time, without
  // a jump in the wave (the samples skipped were silence).
  void resume() { anchored_ = false; }
  std::uint64_t position() const { return synthesiser_.position(); }
  SinkLagStats lagStats() const;

 private:
  void recordLag(MachineTime lag);

  SpeakerTimeline::Reader& reader_;
  Timing timing_;
  SpeakerSynthesiser synthesiser_;
  std::vector<float> block_ = std::vector<float>(512);  // the callback never allocates
  bool anchored_ = false;
  std::uint64_t settled_since_ = 0;  // the sample from which the synthesiser has been settled
  bool settled_ = false;
  std::atomic<std::uint64_t> lag_callbacks_{0};
  std::atomic<MachineTime> lag_min_counts_{kForever};
  std::atomic<MachineTime> lag_max_counts_{0};
  std::atomic<MachineTime> lag_total_counts_{0};
};

class SdlAudioSink final : public AudioSink {
 public:
  struct Options {
    // How far behind machine time the sink renders. A callback renders one buffer (42.7 ms)
    // at once and the tone clock records a change a fraction of a millisecond late, so every
    // change must be known 43 ms after it is due; 60 ms leaves room for a late callback. The
    // pictures wait for the sound (heardTime), however late the device plays it.
    MachineTime latency_counts = countsFromMilliseconds(60);
    // When the device's pace and machine time part by more than this, the sink jumps to the
    // right place (the wave's phase runs on). Above a callback's jitter, and small enough that
    // a buffer never reaches past the present (60 - 12 - 42.7 > 0). A device whose clock runs
    // true needs it only when the program stalls. kForever lets the sink run at the device's
    // pace alone, from where it started (for a test that reads the disk driver's file).
    MachineTime resync_counts = countsFromMilliseconds(12);
    // How long the speaker stays silent (its sound died away) before the device closes;
    // kForever keeps it open.
    MachineTime rest_after_counts = countsFromMilliseconds(1000);
    // Frames per callback: 42.7 ms, so that the audio thread wakes about 23 times a second
    // (SDL's PulseAudio driver wakes four times a buffer; the PulseAudio sink serves there).
    std::uint16_t buffer_frames = 2048;
    // The SDL audio driver to use (nullptr: SDL's choice, which SDL_AUDIODRIVER steers).
    const char* driver = nullptr;
    // The level the device plays at, 0 (silence, the device still running) to 1 (the
    // speaker's full scale, as recordings keep it).
    float gain = 1.0F;
  };

  using LagStats = SinkLagStats;

  // Machine thread, before the tones start. Opens and starts the device, which then owns
  // `reader` (attached to the timeline for this sink alone). `now` is called on the audio
  // thread and must be thread-safe. Throws AudioUnavailable.
  SdlAudioSink(SpeakerTimeline::Reader& reader, std::function<MachineTime()> now, Options options);
  SdlAudioSink(SpeakerTimeline::Reader& reader, std::function<MachineTime()> now)
      : SdlAudioSink(reader, std::move(now), Options{}) {}
  // Closes the device (waiting for a callback under way) and quits SDL's audio.
  ~SdlAudioSink() override;

  void finish(MachineTime) override {}
  // The device is taken to play a buffer one buffer after the callback that fills it.
  std::optional<MachineTime> heardTime() const override;

  // Any thread.
  const std::string& driverName() const { return driver_name_; }
  std::uint32_t bufferFrames() const { return buffer_frames_; }
  LagStats lagStats() const { return renderer_.lagStats(); }
  // How often the device was closed to rest and opened again.
  std::uint64_t rests() const;
  std::uint64_t resumes() const;

 private:
  static void callback(void* self, std::uint8_t* stream, int length_bytes);
  void fill(std::int16_t* samples, std::size_t frames);
  // Opens and starts the device; false (with SDL's reason in `reason`) when it cannot.
  bool openDevice(std::string& reason);
  // The keeper thread: closes the device when it may rest, opens it for the next change.
  void keep(std::stop_token stop);

  std::function<MachineTime()> now_;
  Options options_;
  SinkRenderer renderer_;
  std::string driver_name_;
  std::uint32_t buffer_frames_ = 0;
  bool subsystem_ = false;
  std::atomic<std::uint32_t> device_{0};
  HeardClock heard_;
  std::uint64_t device_frames_ = 0;  // frames handed to the device (audio thread)

  // Shared with the reader's hook, which may outlive the sink.
  struct RestSignal {
    std::mutex mutex;
    std::condition_variable_any wake;
    bool changed = false;              // a change was recorded since the rest was asked for
    bool closed = false;               // the keeper closed the device
    std::atomic<bool> resting{false};  // the callback asked to rest: it renders nothing more
    std::uint64_t rests = 0;
    std::uint64_t resumes = 0;
  };
  std::shared_ptr<RestSignal> rest_ = std::make_shared<RestSignal>();
  std::jthread keeper_;
};

}  // namespace zanfly
