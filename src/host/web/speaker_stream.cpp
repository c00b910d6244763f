// Rendering the speaker timeline for the page, block by block behind machine time.
#include "host/web/speaker_stream.hpp"

namespace zanfly {

SpeakerStream::SpeakerStream(SpeakerTimeline::Reader& reader)
    : reader_(reader), block_(kMaxBlockSamples) {}

std::span<const float> SpeakerStream::render(MachineTime now) {
  const MachineTime behind = now > kLatencyCounts ? now - kLatencyCounts : 0;
  const std::uint64_t target = SpeakerSynthesiser::sampleAt(behind);
  if (!anchored_ || target > synthesiser_.position() + kMaxBlockSamples) {
    anchored_ = true;
    synthesiser_.seek(target);
  }
  if (target <= synthesiser_.position()) {
    return {};
  }
  const std::size_t count = static_cast<std::size_t>(target - synthesiser_.position());
  std::span<float> out = std::span(block_).first(count);
  synthesiser_.render(out, reader_);
  return out;
}

}  // namespace zanfly
