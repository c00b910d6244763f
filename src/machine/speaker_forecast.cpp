// The forecast turned back into speaker changes.
#include "machine/speaker_forecast.hpp"

namespace zanfly {

void ForeseenSpeaker::append(SpeakerChange change) {
  if (change.divisor == lastDivisor()) {
    return;
  }
  if (count_ == kCapacity) {
    pop();
    ++lost_;
  }
  at(count_) = change;
  ++count_;
}

void ForeseenSpeaker::toneQueued(MachineTime start, MachineTime end, std::uint16_t divisor) {
  // The previous tone's silence is foreseen where this one starts: this tone takes over there.
  if (count_ > 0 && at(count_ - 1).silent() && at(count_ - 1).at == start) {
    --count_;
  }
  append({start, divisor});
  append({end, 0});
}

void ForeseenSpeaker::stopped(MachineTime at_time) {
  while (count_ > 0 && at(count_ - 1).at >= at_time) {
    --count_;
  }
  append({at_time, 0});
}

const SpeakerChange* ForeseenSpeaker::peek() const {
  return count_ > 0 ? &at(0) : nullptr;
}

void ForeseenSpeaker::pop() {
  if (count_ == 0) {
    return;
  }
  taken_ = at(0).divisor;
  head_ = (head_ + 1) % kCapacity;
  --count_;
}

void ForeseenSpeaker::clear() {
  head_ = 0;
  count_ = 0;
  taken_ = 0;
}

}  // namespace zanfly
