// The WAV writer: a collector thread moves the timeline's changes into memory (a few bytes per
// tone); finish() renders the whole run and writes the file.
#include "host/audio/wav_writer.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <stdexcept>

namespace zanfly {

namespace {
// Reads a span of recorded changes as a timeline reader.
class SpanReader final : public SpeakerTimeline::Reader {
 public:
  explicit SpanReader(std::span<const SpeakerChange> changes) : changes_(changes) {}
  const SpeakerChange* peek() const override {
    return next_ < changes_.size() ? &changes_[next_] : nullptr;
  }
  void pop() override { ++next_; }
  std::uint64_t lostChanges() const override { return 0; }

 private:
  std::span<const SpeakerChange> changes_;
  std::size_t next_ = 0;
};

// How often the collector empties its ring: the ring holds half a minute of the busiest output.
constexpr std::chrono::milliseconds kCollectInterval{20};

void putLittleEndian(std::ofstream& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}
}  // namespace

std::vector<std::int16_t> renderSpeaker(std::span<const SpeakerChange> changes, MachineTime end,
                                        SpeakerSynthesiser::Options options) {
  SpeakerSynthesiser synthesiser(options);
  SpanReader reader(changes);
  std::vector<std::int16_t> samples(SpeakerSynthesiser::sampleAt(end));
  std::array<float, 1024> block{};
  for (std::size_t done = 0; done < samples.size();) {
    const std::size_t count = std::min(block.size(), samples.size() - done);
    synthesiser.render(std::span(block).first(count), reader);
    for (std::size_t i = 0; i < count; ++i) {
      const float clamped = std::clamp(block[i], -1.0F, 1.0F);
      samples[done + i] = static_cast<std::int16_t>(std::lround(clamped * 32767.0F));
    }
    done += count;
  }
  return samples;
}

void writeWavFile(const std::filesystem::path& path, std::span<const std::int16_t> samples) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  constexpr std::uint32_t kRate = SpeakerSynthesiser::kSampleRateHz;
  out.write("RIFF", 4);
  putLittleEndian(out, 36 + data_bytes, 4);
  out.write("WAVEfmt ", 8);
  putLittleEndian(out, 16, 4);         // format chunk size
  putLittleEndian(out, 1, 2);          // PCM
  putLittleEndian(out, 1, 2);          // mono
  putLittleEndian(out, kRate, 4);      // frames a second
  putLittleEndian(out, kRate * 2, 4);  // bytes a second
  putLittleEndian(out, 2, 2);          // bytes a frame
  putLittleEndian(out, 16, 2);         // bits a sample
  out.write("data", 4);
  putLittleEndian(out, data_bytes, 4);
  for (const std::int16_t sample : samples) {
    putLittleEndian(out, static_cast<std::uint16_t>(sample), 2);
  }
  if (!out.flush()) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

WavWriter::WavWriter(SpeakerTimeline& timeline, std::filesystem::path path)
    : reader_(timeline.attachReader()), path_(std::move(path)) {
  collector_ = std::jthread([this](std::stop_token stop) {
    std::mutex wake_mutex;
    std::condition_variable_any wake;
    std::unique_lock wake_lock(wake_mutex);
    while (!stop.stop_requested()) {
      collect();
      wake.wait_for(wake_lock, stop, kCollectInterval, [] { return false; });
    }
  });
}

WavWriter::~WavWriter() = default;  // the collector, the last member, stops and joins first

void WavWriter::collect() {
  std::lock_guard lock(mutex_);
  while (const SpeakerChange* change = reader_.peek()) {
    changes_.push_back(*change);
    reader_.pop();
  }
}

void WavWriter::finish(MachineTime end) {
  if (collector_.joinable()) {
    collector_.request_stop();
    collector_.join();
  }
  collect();
  std::lock_guard lock(mutex_);
  if (finished_) {
    return;
  }
  finished_ = true;
  writeWavFile(path_, renderSpeaker(changes_, end));
}

}  // namespace zanfly
