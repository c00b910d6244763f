// Speaker audio as samples and as a WAV file: the speaker's changes rendered by the speaker
// synthesiser, bit for bit the same whether rendered in one go or in pieces, and a mono 16-bit
// PCM file at 48,000 Hz written as the samples come, its header kept right after every write,
// so that the file is valid up to its last sample at every moment.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <span>
#include <vector>

#include "host/audio/speaker_synthesiser.hpp"
#include "machine/speaker_timeline.hpp"

namespace zanfly {

// Renders speaker changes into samples as they arrive. One thread at a time.
class SpeakerRenderer {
 public:
  explicit SpeakerRenderer(SpeakerSynthesiser::Options options = {});

  // Changes in time order, after all those given before.
  void add(std::span<const SpeakerChange> changes);
  // Appends the samples from position() up to (not including) `end_sample` to `out`. Changes
  // added later must not lie before the end of what has been rendered.
  void renderTo(std::uint64_t end_sample, std::vector<std::int16_t>& out);
  std::uint64_t position() const { return synthesiser_.position(); }

 private:
  class Pending;
  SpeakerSynthesiser synthesiser_;
  std::deque<SpeakerChange> pending_;
};

// Renders `changes` (in time order) from machine time 0 up to `end` as 16-bit samples.
std::vector<std::int16_t> renderSpeaker(std::span<const SpeakerChange> changes, MachineTime end,
                                        SpeakerSynthesiser::Options options = {});

class WavWriter {
 public:
  // The most sample bytes the header's 32-bit sizes can describe (the RIFF size counts 36 more).
  static constexpr std::uint64_t kMaxDataBytes =
      (std::uint64_t{0xFFFF'FFFF} - 36) & ~std::uint64_t{1};

  // Creates the file with an empty data chunk. `max_data_bytes` (even) is where the file stops
  // taking samples. Throws std::runtime_error naming the path and the reason.
  explicit WavWriter(std::filesystem::path path, std::uint64_t max_data_bytes = kMaxDataBytes);
  // The same on a file already opened for writing (and owned from now on), `path` naming it in
  // messages: a file its caller created where nothing else can be reached through its name.
  WavWriter(int fd, std::filesystem::path path, std::uint64_t max_data_bytes = kMaxDataBytes);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Appends samples and updates the header; returns how many were taken (fewer only when the
  // file is full). A failed write (a full disk, a file-size limit) cuts the file back to the
  // samples before it, its header right, and throws std::runtime_error naming the path and the
  // reason; nothing more is written after that.
  std::size_t append(std::span<const std::int16_t> samples);
  // Whether the file has reached its size limit and takes no more samples.
  bool full() const { return data_bytes_ >= max_data_bytes_; }
  std::uint64_t samplesWritten() const { return data_bytes_ / 2; }
  const std::filesystem::path& path() const { return path_; }

 private:
  [[noreturn]] void fail(int error);
  void writeHeader();

  std::filesystem::path path_;
  std::uint64_t max_data_bytes_;
  int fd_ = -1;
  std::uint64_t data_bytes_ = 0;
  bool failed_ = false;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace zanfly
