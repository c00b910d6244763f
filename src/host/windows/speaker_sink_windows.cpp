// The speaker on Windows: the band-limited synthesiser into a waveOut device, 48,000 Hz mono,
// rendered a fixed latency behind machine time as the Linux device is (25 ms; four device
// buffers of 10 ms each queued, so that the speaker is heard about 50 ms after machine time).
// No device: a silent run, said once, after its end. The device thread renders a buffer each
// time the device hands one back, and jumps to its place behind machine time when the device's
// pace and machine time part by more than 12 ms (the program stalled, the device drifts).
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/audio_sink.hpp"
#include "host/audio/speaker_synthesiser.hpp"
#include "host/windows/private/wide_text.hpp"

// mmsystem.h after windows.h.
#include <mmsystem.h>

namespace zanfly {
namespace {

constexpr DWORD kSampleRate = 48000;
constexpr std::size_t kBufferFrames = 480;  // 10 ms
constexpr std::size_t kBuffers = 4;
const MachineTime kLatencyCounts = countsFromMilliseconds(25);
const MachineTime kResyncCounts = countsFromMilliseconds(12);

std::string waveOutErrorText(MMRESULT result) {
  std::array<wchar_t, MAXERRORLENGTH> text{};
  if (::waveOutGetErrorTextW(result, text.data(), static_cast<UINT>(text.size())) !=
      MMSYSERR_NOERROR) {
    return "waveOut error " + std::to_string(result);
  }
  return utf8FromWide(text.data());
}

class WaveOutSink final : public AudioSink {
 public:
  WaveOutSink(SpeakerTimeline::Reader& reader, std::function<MachineTime()> now, float gain)
      : reader_(reader),
        now_(std::move(now)),
        gain_(gain),
        done_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = kSampleRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = kSampleRate * 2;
    const MMRESULT opened =
        ::waveOutOpen(&device_, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(done_.get()), 0,
                      CALLBACK_EVENT);
    if (opened != MMSYSERR_NOERROR) {
      device_ = nullptr;
      reason_ = waveOutErrorText(opened);
      return;
    }
    for (std::size_t i = 0; i < kBuffers; ++i) {
      headers_[i].lpData = reinterpret_cast<LPSTR>(samples_[i].data());
      headers_[i].dwBufferLength = static_cast<DWORD>(kBufferFrames * sizeof(std::int16_t));
      ::waveOutPrepareHeader(device_, &headers_[i], sizeof(WAVEHDR));
    }
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }
  ~WaveOutSink() override {
    if (thread_.joinable()) {
      thread_.request_stop();
      ::SetEvent(done_.get());
      thread_.join();
    }
    if (device_ != nullptr) {
      ::waveOutReset(device_);
      for (WAVEHDR& header : headers_) {
        ::waveOutUnprepareHeader(device_, &header, sizeof(WAVEHDR));
      }
      ::waveOutClose(device_);
    }
  }
  WaveOutSink(const WaveOutSink&) = delete;
  WaveOutSink& operator=(const WaveOutSink&) = delete;

  void finish(MachineTime) override {}

  bool opened() const { return device_ != nullptr; }
  const std::string& reason() const { return reason_; }

 private:
  void run(const std::stop_token& stop) {
    for (std::size_t i = 0; i < kBuffers; ++i) {
      fill(i);
    }
    while (!stop.stop_requested()) {
      ::WaitForSingleObject(done_.get(), 100);
      for (std::size_t i = 0; i < kBuffers && !stop.stop_requested(); ++i) {
        if ((headers_[i].dwFlags & WHDR_DONE) != 0) {
          fill(i);
        }
      }
    }
  }

  // Renders buffer `i` at its place behind machine time and hands it to the device.
  void fill(std::size_t i) {
    const MachineTime now = now_();
    const MachineTime behind = now > kLatencyCounts ? now - kLatencyCounts : 0;
    const std::uint64_t target = SpeakerSynthesiser::sampleAt(behind);
    const std::uint64_t position = synthesiser_.position();
    const std::uint64_t apart = target > position ? target - position : position - target;
    if (!anchored_ || apart > SpeakerSynthesiser::sampleAt(kResyncCounts)) {
      synthesiser_.seek(target);
      anchored_ = true;
    }
    synthesiser_.render(block_, reader_);
    for (std::size_t n = 0; n < kBufferFrames; ++n) {
      const float clamped = std::clamp(block_[n] * gain_, -1.0F, 1.0F);
      samples_[i][n] = static_cast<std::int16_t>(std::lround(clamped * 32767.0F));
    }
    headers_[i].dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    ::waveOutWrite(device_, &headers_[i], sizeof(WAVEHDR));
  }

  SpeakerTimeline::Reader& reader_;
  std::function<MachineTime()> now_;
  float gain_;
  FileHandle done_;
  HWAVEOUT device_ = nullptr;
  std::string reason_;
  SpeakerSynthesiser synthesiser_;
  bool anchored_ = false;
  std::array<float, kBufferFrames> block_{};
  std::array<std::array<std::int16_t, kBufferFrames>, kBuffers> samples_{};
  std::array<WAVEHDR, kBuffers> headers_{};
  std::jthread thread_;
};

}  // namespace

std::unique_ptr<AudioSink> openSpeakerSink(SpeakerTimeline& timeline,
                                           std::function<MachineTime()> now,
                                           const std::function<void(std::string_view)>& notice,
                                           float gain) {
  SpeakerTimeline::Reader& reader = timeline.attachReader();
  auto sink = std::make_unique<WaveOutSink>(reader, std::move(now), gain);
  if (sink->opened()) {
    return sink;
  }
  if (notice) {
    notice("no audio device (" + sink->reason() + "); the speaker is silent");
  }
  return std::make_unique<NullAudioSink>();
}

}  // namespace zanfly
