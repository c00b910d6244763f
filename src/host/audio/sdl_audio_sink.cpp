// The SDL audio sink and the choice of sink: device, dummy driver or silence.
#include "host/audio/sdl_audio_sink.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/audio/pulse_audio_sink.hpp"
#include "host/quiet_stderr.hpp"

namespace zanfly {

namespace {
void discardLog(void*, int, SDL_LogPriority, const char*) {}

}  // namespace

std::size_t SinkRenderer::readyFrames(std::size_t wanted, MachineTime now,
                                      MachineTime margin) const {
  const MachineTime until = now > margin ? now - margin : 0;
  std::uint64_t from = synthesiser_.position();
  if (!anchored_) {
    from = SpeakerSynthesiser::sampleAt(now > timing_.latency_counts ? now - timing_.latency_counts
                                                                     : 0);
  }
  const std::uint64_t end = SpeakerSynthesiser::sampleAt(until);
  return end > from ? static_cast<std::size_t>(std::min<std::uint64_t>(wanted, end - from)) : 0;
}

std::uint64_t SinkRenderer::fill(std::int16_t* samples, std::size_t frames, MachineTime now) {
  // Takes no lock: the timeline arrives through the reader's ring.
  const MachineTime behind = now > timing_.latency_counts ? now - timing_.latency_counts : 0;
  const std::uint64_t target = SpeakerSynthesiser::sampleAt(behind);
  const std::uint64_t position = synthesiser_.position();
  const std::uint64_t apart = target > position ? target - position : position - target;
  if (!anchored_ || (timing_.resync_counts != kForever &&
                     apart > SpeakerSynthesiser::sampleAt(timing_.resync_counts))) {
    synthesiser_.seek(target);
    anchored_ = true;
  }
  const std::uint64_t first_sample = synthesiser_.position();
  const MachineTime first = SpeakerSynthesiser::timeOfSample(first_sample);
  const MachineTime lag = now > first ? now - first : 0;
  if (now >= timing_.latency_counts) {  // not in the first moments, before the timeline
    recordLag(lag);
  }
  for (std::size_t done = 0; done < frames;) {
    const std::size_t count = std::min(block_.size(), frames - done);
    synthesiser_.render(std::span(block_).first(count), reader_);
    for (std::size_t i = 0; i < count; ++i) {
      const float clamped = std::clamp(block_[i] * timing_.gain, -1.0F, 1.0F);
      // Rounded half away from zero, as lround does, without its call: the float is exact in a
      // double, and so is the half added to it.
      const double scaled = static_cast<double>(clamped * 32767.0F);
      samples[done + i] = static_cast<std::int16_t>(scaled + std::copysign(0.5, scaled));
    }
    done += count;
  }
  const bool settled = synthesiser_.settled();
  if (settled && !settled_) {
    settled_since_ = synthesiser_.position();
  }
  settled_ = settled;
  return first_sample;
}

bool SinkRenderer::mayRest() const {
  return settled_ && timing_.rest_after_counts != kForever &&
         synthesiser_.position() - settled_since_ >=
             SpeakerSynthesiser::sampleAt(timing_.rest_after_counts) &&
         reader_.peek() == nullptr;
}

void SinkRenderer::recordLag(MachineTime lag) {
  lag_callbacks_.fetch_add(1, std::memory_order_relaxed);
  lag_total_counts_.fetch_add(lag, std::memory_order_relaxed);
  lag_min_counts_.store(std::min(lag, lag_min_counts_.load(std::memory_order_relaxed)),
                        std::memory_order_relaxed);
  lag_max_counts_.store(std::max(lag, lag_max_counts_.load(std::memory_order_relaxed)),
                        std::memory_order_relaxed);
}

SinkLagStats SinkRenderer::lagStats() const {
  const std::uint64_t callbacks = lag_callbacks_.load(std::memory_order_relaxed);
  return {callbacks, callbacks == 0 ? 0 : lag_min_counts_.load(std::memory_order_relaxed),
          lag_max_counts_.load(std::memory_order_relaxed),
          lag_total_counts_.load(std::memory_order_relaxed)};
}

SdlAudioSink::SdlAudioSink(SpeakerTimeline::Reader& reader, std::function<MachineTime()> now,
                           Options options)
    : now_(std::move(now)),
      options_(options),
      renderer_(reader, {options.latency_counts, options.resync_counts, options.rest_after_counts,
                         options.gain}) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_LogSetOutputFunction(discardLog, nullptr);
  QuietStderr quiet;
  if (options_.driver != nullptr) {
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, options_.driver, SDL_HINT_OVERRIDE);
  }
  const int init = SDL_InitSubSystem(SDL_INIT_AUDIO);
  if (options_.driver != nullptr) {
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  }
  if (init != 0) {
    throw AudioUnavailable(SDL_GetError());
  }
  subsystem_ = true;
  std::string reason;
  if (!openDevice(reason)) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
    throw AudioUnavailable(reason);
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  driver_name_ = driver != nullptr ? driver : "";
  reader.setOnRecord([signal = rest_] {
    bool keeper_cares = false;
    {
      std::lock_guard lock(signal->mutex);
      signal->changed = true;
      keeper_cares = signal->closed || signal->resting.load();
    }
    if (keeper_cares) {  // while the device plays, the keeper sleeps on
      signal->wake.notify_all();
    }
  });
  keeper_ = std::jthread([this](std::stop_token stop) { keep(stop); });
}

bool SdlAudioSink::openDevice(std::string& reason) {
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(SpeakerSynthesiser::kSampleRateHz);
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = options_.buffer_frames;
  wanted.callback = &SdlAudioSink::callback;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  // The format, rate and channels are fixed (SDL converts if the device differs); only the
  // buffer size may change.
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device == 0) {
    reason = SDL_GetError();
    return false;
  }
  buffer_frames_ = obtained.samples;
  device_ = device;
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void SdlAudioSink::keep(std::stop_token stop) {
  ::pthread_setname_np(::pthread_self(), "zanfly-audio");  // as tools (top, the bench) show it
  RestSignal& signal = *rest_;
  std::unique_lock lock(signal.mutex);
  for (;;) {
    signal.wake.wait(lock, stop, [&] {
      return (rest_->resting.load() && !signal.closed) || (signal.closed && signal.changed);
    });
    if (stop.stop_requested()) {
      return;
    }
    if (!signal.closed) {
      if (signal.changed) {
        rest_->resting = false;  // a change came while the rest was asked for: play on
        continue;
      }
      const SDL_AudioDeviceID device = device_.exchange(0);
      heard_.stop();
      lock.unlock();
      {
        QuietStderr quiet;
        SDL_CloseAudioDevice(device);
      }
      lock.lock();
      signal.closed = true;
      ++signal.rests;
      continue;
    }
    // Closed, and the speaker changed: the device opens again, taking up its place behind
    // machine time within the latency, before the change is due to be heard.
    signal.changed = false;
    lock.unlock();
    renderer_.resume();
    rest_->resting = false;
    std::string reason;
    bool opened = false;
    {
      QuietStderr quiet;
      opened = openDevice(reason);
    }
    lock.lock();
    if (!opened) {
      return;  // the device has gone: the speaker stays silent from here on
    }
    signal.closed = false;
    ++signal.resumes;
  }
}

SdlAudioSink::~SdlAudioSink() {
  if (keeper_.joinable()) {
    keeper_.request_stop();
    rest_->wake.notify_all();
    keeper_.join();
  }
  QuietStderr quiet;
  if (const SDL_AudioDeviceID device = device_.exchange(0); device != 0) {
    SDL_CloseAudioDevice(device);
  }
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

std::uint64_t SdlAudioSink::rests() const {
  std::lock_guard lock(rest_->mutex);
  return rest_->rests;
}

std::uint64_t SdlAudioSink::resumes() const {
  std::lock_guard lock(rest_->mutex);
  return rest_->resumes;
}

void SdlAudioSink::callback(void* self, std::uint8_t* stream, int length_bytes) {
  static_cast<SdlAudioSink*>(self)->fill(reinterpret_cast<std::int16_t*>(stream),
                                         static_cast<std::size_t>(length_bytes) / 2);
}

void SdlAudioSink::fill(std::int16_t* samples, std::size_t frames) {
  // Audio thread. Once the rest is asked for, the device plays silence until it closes (or
  // the keeper lets it play on, and the renderer takes up its place again).
  if (rest_->resting.load()) {
    std::fill(samples, samples + frames, std::int16_t{0});
    renderer_.resume();
    heard_.stop();
    device_frames_ += frames;
    return;
  }
  const std::uint64_t first = renderer_.fill(samples, frames, now_());
  // What SDL took from the last callback is playing now; these frames follow it.
  heard_.wrote(device_frames_, first, frames);
  heard_.playing(device_frames_ > buffer_frames_ ? device_frames_ - buffer_frames_ : 0,
                 std::chrono::steady_clock::now());
  device_frames_ += frames;
  if (renderer_.mayRest()) {
    std::lock_guard lock(rest_->mutex);
    if (renderer_.mayRest()) {  // looked at again with the hook held off
      rest_->changed = false;
      rest_->resting = true;
    }
  }
  if (rest_->resting.load()) {
    rest_->wake.notify_all();
  }
}

std::optional<MachineTime> SdlAudioSink::heardTime() const {
  return heard_.heardAt(std::chrono::steady_clock::now());
}

std::unique_ptr<AudioSink> openSpeakerSink(SpeakerTimeline& timeline,
                                           std::function<MachineTime()> now,
                                           const std::function<void(std::string_view)>& notice,
                                           float gain) {
  SpeakerTimeline::Reader& reader = timeline.attachReader();
  std::string reason;
  // The sound server itself where one runs, unless SDL_AUDIODRIVER asks for another driver.
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (driver == nullptr || *driver == '\0' || std::strcmp(driver, "pulseaudio") == 0) {
    try {
      PulseAudioSink::Options server;
      server.gain = gain;
      return std::make_unique<PulseAudioSink>(reader, now, server);
    } catch (const AudioUnavailable&) {
      // No server: SDL's drivers (ALSA, or PulseAudio's own fallbacks) are tried next.
    }
  }
  try {
    SdlAudioSink::Options device;
    device.gain = gain;
    return std::make_unique<SdlAudioSink>(reader, now, device);
  } catch (const AudioUnavailable& e) {
    reason = e.what();
  }
  // Nothing to hear: nothing is rendered and no thread wakes for it (SDL's dummy driver would
  // synthesise silence at a device's pace, 23 wake-ups a second for nobody).
  if (notice) {
    notice("no audio device (" + reason + "); the speaker is silent");
  }
  return std::make_unique<NullAudioSink>();
}

}  // namespace zanfly
