// The forecast's messages for the page's audio worklet.
#include "host/web/speaker_outbox.hpp"

namespace zanfly {

void SpeakerOutbox::toneQueued(MachineTime start, MachineTime end, std::uint16_t divisor) {
  ++tones_;
  pending_.insert(pending_.end(), {kTone, static_cast<double>(start), static_cast<double>(end),
                                   static_cast<double>(divisor)});
}

void SpeakerOutbox::stopped(MachineTime at) {
  pending_.insert(pending_.end(), {kStop, static_cast<double>(at), static_cast<double>(at), 0.0});
}

}  // namespace zanfly
