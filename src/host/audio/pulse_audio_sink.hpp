// The PulseAudio sink: the speaker through the sound server itself, 48,000 Hz mono, in periods
// of 41.7 ms. SDL's PulseAudio driver cannot choose how often the server asks for sound (it asks
// four times a buffer), so this sink talks to the server on its own thread: the server asks
// once a period, the sink renders what machine time has made ready and hands it over, and
// the server's own account of what it has played tells the heard clock (heardTime) which
// machine time the listener hears.
//
// Like the SDL sink it rests: once the speaker has been silent and its sound has died away
// for a second, the stream is corked (the server asks for nothing and the thread sleeps); the
// next change of the speaker uncorks it, and the stream takes up its place behind machine
// time again.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/audio/audio_sink.hpp"
#include "host/audio/heard_clock.hpp"
#include "host/audio/sdl_audio_sink.hpp"

namespace zanfly {

class PulseAudioSink final : public AudioSink {
 public:
  struct Options {
    // Frames the server asks for at a time: 41.7 ms, 24 wake-ups a second (and one more for
    // the timing asked for once a second).
    std::uint32_t period_frames = 2'000;
    // The stream's buffer: the server asks for more once it holds less than this less a
    // period, so the sink is asked again before what it gave has played out.
    std::uint32_t buffer_frames = 2'880;
    // How far behind machine time the stream starts: its whole buffer, and the margin below.
    MachineTime lead_counts = countsFromMilliseconds(63);
    // Nothing is rendered closer to machine time than this: the tone clock records a change a
    // moment after it is due.
    MachineTime margin_counts = countsFromMilliseconds(3);
    // How long the speaker stays silent (its sound died away) before the stream is corked.
    MachineTime rest_after_counts = countsFromMilliseconds(1000);
    // The level the stream plays at, 0 to 1 of the speaker's full scale.
    float gain = 1.0F;
  };

  // Machine thread, before the tones start. Connects to the sound server (never starting one)
  // and opens the stream, which then owns `reader`. `now` is called on the sink's thread and
  // must be thread-safe. Throws AudioUnavailable when no server answers within a second.
  PulseAudioSink(SpeakerTimeline::Reader& reader, std::function<MachineTime()> now,
                 Options options);
  // Stops the sink's thread and disconnects.
  ~PulseAudioSink() override;

  void finish(MachineTime) override {}
  std::optional<MachineTime> heardTime() const override;

  // Any thread: how often the stream was corked to rest and uncorked again.
  std::uint64_t rests() const { return rests_.load(); }
  std::uint64_t resumes() const { return resumes_.load(); }

 private:
  struct Connection;
  // The sink's thread: serves the server's requests until stopped.
  void run(std::stop_token stop);
  // The server asks for `bytes`; the sink gives what machine time has made ready.
  void write(std::size_t bytes);
  // Writes again a few milliseconds on (the server would not ask before a period has played).
  void retryLater();
  void restIfSettled();
  void resumeIfChanged();

  std::function<MachineTime()> now_;
  Options options_;
  SinkRenderer renderer_;
  HeardClock heard_;
  std::unique_ptr<Connection> connection_;
  std::vector<std::int16_t> samples_;
  std::uint64_t written_frames_ = 0;     // frames handed to the server since the stream opened
  bool corked_ = false;                  // the sink's thread only
  bool retry_armed_ = false;             // the sink's thread only
  bool starting_ = true;                 // the next write is the stream's first since it started
  std::uint64_t next_timing_frame_ = 0;  // when to ask the server what it has played
  // Shared with the reader's hook, which may outlive the sink.
  struct ChangeSignal {
    std::atomic<bool> changed{false};
    std::atomic<bool> corked{false};
    std::mutex mutex;          // holds the mainloop while the hook wakes it
    void* mainloop = nullptr;  // woken when a change comes while corked; null once closed
  };
  std::shared_ptr<ChangeSignal> signal_ = std::make_shared<ChangeSignal>();
  std::atomic<std::uint64_t> rests_{0};
  std::atomic<std::uint64_t> resumes_{0};
  std::jthread thread_;
};

}  // namespace zanfly
