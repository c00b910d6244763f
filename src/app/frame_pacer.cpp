// Holding snapshots until their machine time is heard.
#include "app/frame_pacer.hpp"

#include <utility>

namespace zanfly {

void FramePacer::push(MachineTime at, AdapterSnapshot snapshot) {
  waiting_.push_back({at, std::move(snapshot)});
}

std::optional<AdapterSnapshot> FramePacer::takeDue(std::optional<MachineTime> heard) {
  std::optional<AdapterSnapshot> due;
  while (!waiting_.empty() && (!heard || waiting_.front().at <= *heard)) {
    due = std::move(waiting_.front().snapshot);
    waiting_.pop_front();
  }
  return due;
}

std::optional<MachineTime> FramePacer::untilNext(std::optional<MachineTime> heard) const {
  if (waiting_.empty() || !heard) {
    return std::nullopt;
  }
  const MachineTime next = waiting_.front().at;
  return next > *heard ? next - *heard : 0;
}

}  // namespace zanfly
