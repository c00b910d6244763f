// The WAV writer: the speaker from machine time 0 to the program's end, rendered by the speaker
// synthesiser into a mono 16-bit PCM file at 48,000 Hz. Deterministic: the same timeline gives
// the same file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "host/audio/audio_sink.hpp"
#include "host/audio/speaker_synthesiser.hpp"

namespace zanfly {

// Renders `changes` (in time order) from machine time 0 up to `end` as 16-bit samples.
std::vector<std::int16_t> renderSpeaker(std::span<const SpeakerChange> changes, MachineTime end,
                                        SpeakerSynthesiser::Options options = {});
// Writes mono 16-bit PCM samples at 48,000 Hz as a WAV file. Throws std::runtime_error.
void writeWavFile(const std::filesystem::path& path, std::span<const std::int16_t> samples);

class WavWriter final : public AudioSink {
 public:
  // Attaches a reader to `timeline` and starts the thread that collects its changes.
  WavWriter(SpeakerTimeline& timeline, std::filesystem::path path);
  // Stops the collector; a writer never finished writes nothing.
  ~WavWriter() override;

  // Renders and writes the file. Throws std::runtime_error when it cannot be written.
  void finish(MachineTime end) override;
  // Changes the reader lost because its ring overflowed (0 in any ordinary run).
  std::uint64_t lostChanges() const { return reader_.lostChanges(); }

 private:
  void collect();

  SpeakerTimeline::Reader& reader_;
  std::filesystem::path path_;
  std::mutex mutex_;  // guards changes_ between the collector and finish()
  std::vector<SpeakerChange> changes_;
  bool finished_ = false;
  std::jthread collector_;
};

}  // namespace zanfly
