// The PulseAudio sink: a playback stream served on the sink's own thread.
#include "host/audio/pulse_audio_sink.hpp"

#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace zanfly {
namespace {

using Clock = std::chrono::steady_clock;

// Runs `mainloop` until `done` says yes (true) or no (false), or the time is up (false).
template <typename Done>
bool iterateUntil(pa_mainloop* mainloop, Done done, Clock::time_point deadline) {
  for (;;) {
    if (const auto answer = done()) {
      return *answer;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0 || pa_mainloop_prepare(mainloop, static_cast<int>(left.count())) < 0 ||
        pa_mainloop_poll(mainloop) < 0 || pa_mainloop_dispatch(mainloop) < 0) {
      return false;
    }
  }
}

void forget(pa_operation* operation) {
  if (operation != nullptr) {
    pa_operation_unref(operation);
  }
}

std::uint32_t bytesOf(std::uint32_t frames) {
  return frames * static_cast<std::uint32_t>(sizeof(std::int16_t));
}

}  // namespace

struct PulseAudioSink::Connection {
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (stream != nullptr) {
      pa_stream_set_write_callback(stream, nullptr, nullptr);
      pa_stream_disconnect(stream);
      pa_stream_unref(stream);
    }
    if (context != nullptr) {
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
    if (mainloop != nullptr) {
      pa_mainloop_free(mainloop);
    }
  }
  pa_mainloop* mainloop = pa_mainloop_new();
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
};

PulseAudioSink::PulseAudioSink(SpeakerTimeline::Reader& reader, std::function<MachineTime()> now,
                               Options options)
    : now_(std::move(now)),
      options_(options),
      renderer_(reader, {options.lead_counts, countsFromMilliseconds(250),
                         options.rest_after_counts, options.gain}),
      connection_(std::make_unique<Connection>()),
      samples_(static_cast<std::size_t>(options.buffer_frames) * 4) {
  Connection& c = *connection_;
  if (c.mainloop == nullptr) {
    throw AudioUnavailable("cannot make PulseAudio's main loop");
  }
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  // Blocks in shared memory come back from the server one message each, a second wake-up for
  // every write: 96 KB a second are copied through the socket instead.
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_CONTEXT_FORCE_DISABLE_SHM, "yes");
  c.context = pa_context_new_with_proplist(pa_mainloop_get_api(c.mainloop), "zanfly", properties);
  pa_proplist_free(properties);
  if (c.context == nullptr ||
      pa_context_connect(c.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    throw AudioUnavailable("no PulseAudio server");
  }
  const bool connected = iterateUntil(
      c.mainloop,
      [&]() -> std::optional<bool> {
        const pa_context_state_t state = pa_context_get_state(c.context);
        if (state == PA_CONTEXT_READY) {
          return true;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
          return false;
        }
        return std::nullopt;
      },
      deadline);
  if (!connected) {
    throw AudioUnavailable("no PulseAudio server answers");
  }
  const pa_sample_spec sample_format{PA_SAMPLE_S16NE, SpeakerSynthesiser::kSampleRateHz, 1};
  c.stream = pa_stream_new(c.context, "PC speaker", &sample_format, nullptr);
  if (c.stream == nullptr) {
    throw AudioUnavailable("PulseAudio refuses a stream");
  }
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.tlength = bytesOf(options_.buffer_frames);
  attributes.prebuf = bytesOf(options_.period_frames);
  attributes.minreq = bytesOf(options_.period_frames);
  attributes.fragsize = static_cast<std::uint32_t>(-1);
  pa_stream_set_write_callback(
      c.stream,
      [](pa_stream*, std::size_t bytes, void* self) {
        static_cast<PulseAudioSink*>(self)->write(bytes);
      },
      this);
  const auto flags =
      static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY);
  if (pa_stream_connect_playback(c.stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
    throw AudioUnavailable("PulseAudio refuses a stream");
  }
  const bool ready = iterateUntil(
      c.mainloop,
      [&]() -> std::optional<bool> {
        const pa_stream_state_t state = pa_stream_get_state(c.stream);
        if (state == PA_STREAM_READY) {
          return true;
        }
        if (!PA_STREAM_IS_GOOD(state)) {
          return false;
        }
        return std::nullopt;
      },
      deadline);
  if (!ready) {
    throw AudioUnavailable("PulseAudio's stream does not start");
  }
  {
    std::lock_guard lock(signal_->mutex);
    signal_->mainloop = c.mainloop;
  }
  reader.setOnRecord([signal = signal_] {
    signal->changed = true;
    if (signal->corked.load()) {
      std::lock_guard lock(signal->mutex);
      if (signal->mainloop != nullptr) {
        pa_mainloop_wakeup(static_cast<pa_mainloop*>(signal->mainloop));
      }
    }
  });
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

PulseAudioSink::~PulseAudioSink() {
  {
    std::lock_guard lock(signal_->mutex);
    signal_->mainloop = nullptr;
  }
  if (thread_.joinable()) {
    thread_.request_stop();
    pa_mainloop_wakeup(connection_->mainloop);
    thread_.join();
  }
}

std::optional<MachineTime> PulseAudioSink::heardTime() const {
  return heard_.heardAt(Clock::now());
}

void PulseAudioSink::run(std::stop_token stop) {
  ::pthread_setname_np(::pthread_self(), "zanfly-audio");  // as tools (top, the bench) show it
  while (!stop.stop_requested()) {
    if (pa_mainloop_iterate(connection_->mainloop, 1, nullptr) < 0) {
      break;
    }
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(connection_->context))) {
      heard_.stop();  // the server has gone: the speaker stays silent from here on
      break;
    }
    resumeIfChanged();
  }
  heard_.stop();
}

void PulseAudioSink::write(std::size_t bytes) {
  if (corked_) {
    return;
  }
  pa_stream* stream = connection_->stream;
  const MachineTime now = now_();
  const std::size_t wanted = std::min(bytes / sizeof(std::int16_t), samples_.size());
  const std::size_t frames = renderer_.readyFrames(wanted, now, options_.margin_counts);
  std::size_t padding = 0;
  if (starting_) {
    // The stream (re)starts empty and plays once it holds a period: what machine time has not
    // made ready yet goes before the sound as silence, so that the server is given all it asks
    // for and asks again a period later.
    padding = wanted - frames;
    starting_ = false;
  } else if (wanted - frames >= options_.period_frames / 2) {
    retryLater();  // the device plays faster than machine time runs: try again soon
  }
  if (frames + padding == 0) {
    return;
  }
  std::fill_n(samples_.begin(), padding, std::int16_t{0});
  const std::uint64_t first = renderer_.fill(samples_.data() + padding, frames, now);
  if (pa_stream_write(stream, samples_.data(), (padding + frames) * sizeof(std::int16_t), nullptr,
                      0, PA_SEEK_RELATIVE) < 0) {
    return;
  }
  written_frames_ += padding;
  heard_.wrote(written_frames_, first, frames);
  written_frames_ += frames;
  // The server's account of what it has played, asked for now and then (each answer is a
  // wake-up); between answers the library runs it on by the host's clock.
  if (written_frames_ >= next_timing_frame_) {
    forget(pa_stream_update_timing_info(stream, nullptr, nullptr));
    next_timing_frame_ = written_frames_ + SpeakerSynthesiser::kSampleRateHz;
  }
  pa_usec_t latency_us = 0;
  int negative = 0;
  if (pa_stream_get_latency(stream, &latency_us, &negative) == 0) {
    const std::uint64_t behind =
        negative != 0 ? 0 : latency_us * SpeakerSynthesiser::kSampleRateHz / 1'000'000U;
    heard_.playing(written_frames_ > behind ? written_frames_ - behind : 0, Clock::now());
  }
  restIfSettled();
}

void PulseAudioSink::retryLater() {
  constexpr pa_usec_t kRetry_us = 5'000;
  if (retry_armed_) {
    return;
  }
  pa_time_event* event = pa_context_rttime_new(
      connection_->context, pa_rtclock_now() + kRetry_us,
      [](pa_mainloop_api* api, pa_time_event* self_event, const struct timeval*, void* self) {
        auto& sink = *static_cast<PulseAudioSink*>(self);
        api->time_free(self_event);
        sink.retry_armed_ = false;
        const std::size_t writable = pa_stream_writable_size(sink.connection_->stream);
        if (writable != static_cast<std::size_t>(-1) && writable > 0) {
          sink.write(writable);
        }
      },
      this);
  retry_armed_ = event != nullptr;
}

void PulseAudioSink::restIfSettled() {
  if (!renderer_.mayRest()) {
    return;
  }
  signal_->changed = false;
  signal_->corked = true;
  if (!renderer_.mayRest()) {  // a change came meanwhile: play on
    signal_->corked = false;
    return;
  }
  corked_ = true;
  heard_.stop();
  forget(pa_stream_cork(connection_->stream, 1, nullptr, nullptr));
  // What the stream still holds is silence: gone, so that the next sound starts at once.
  forget(pa_stream_flush(connection_->stream, nullptr, nullptr));
  ++rests_;
}

void PulseAudioSink::resumeIfChanged() {
  if (!corked_ || !signal_->changed.exchange(false)) {
    return;
  }
  corked_ = false;
  starting_ = true;
  signal_->corked = false;
  renderer_.resume();
  forget(pa_stream_cork(connection_->stream, 0, nullptr, nullptr));
  ++resumes_;
}

}  // namespace zanfly
