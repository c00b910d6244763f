// The speaker's foreseen future: what the tone output already knows when it queues a tone (the
// tone's start, divisor and end on the grid of tone periods, up to 32 tones ahead) and when it
// switches off. A sink that renders ahead of machine time takes these (the page's audio thread,
// which is then never starved by a busy page); every other sink reads the speaker timeline.
// Replaying the forecast gives exactly the timeline's changes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/machine_time.hpp"
#include "machine/speaker_timeline.hpp"

namespace zanfly {

class SpeakerForecast {
 public:
  virtual ~SpeakerForecast() = default;

  // Machine thread, with the tone clock held off; must not wait or call back into the tone
  // output. A tone was queued: unless a later stop() withdraws it, the speaker sounds `divisor`
  // from `start` until `end`, where the next tone foreseen takes over or the speaker falls
  // silent. Tones come in the order they sound, each starting at or after the last one's end.
  virtual void toneQueued(MachineTime start, MachineTime end, std::uint16_t divisor) = 0;

  // Machine thread, as toneQueued. The output switched off at `at`: the speaker is silent from
  // then on, and whatever was foreseen from `at` on is withdrawn.
  virtual void stopped(MachineTime at) = 0;
};

// The forecast turned back into speaker changes, for a synthesiser to read ahead of machine
// time: the same changes, at the same times, as the speaker timeline records once machine time
// has reached them. A stop withdraws what was foreseen from its time on, even what has not been
// read yet. No allocation; one thread at a time.
class ForeseenSpeaker final : public SpeakerForecast, public SpeakerTimeline::Reader {
 public:
  // Changes held at most: 32 waiting tones and the sounding one make 67 at most, and a reader
  // that keeps up holds far fewer; beyond it the oldest are lost (counted).
  static constexpr std::size_t kCapacity = 256;

  void toneQueued(MachineTime start, MachineTime end, std::uint16_t divisor) override;
  void stopped(MachineTime at) override;

  const SpeakerChange* peek() const override;
  void pop() override;
  std::uint64_t lostChanges() const override { return lost_; }

  // Everything forgotten: a new run, the speaker silent.
  void clear();
  std::size_t size() const { return count_; }

 private:
  SpeakerChange& at(std::size_t i) { return changes_[(head_ + i) % kCapacity]; }
  const SpeakerChange& at(std::size_t i) const { return changes_[(head_ + i) % kCapacity]; }
  // The speaker's state after every change held (or taken).
  std::uint16_t lastDivisor() const { return count_ > 0 ? at(count_ - 1).divisor : taken_; }
  // Appends `change` unless it leaves the speaker as it is.
  void append(SpeakerChange change);

  std::array<SpeakerChange, kCapacity> changes_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::uint16_t taken_ = 0;  // the divisor of the last change taken
  std::uint64_t lost_ = 0;
};

}  // namespace zanfly
