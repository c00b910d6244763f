// Holding snapshots until their machine time is heard.
#include "app/frame_pacer.hpp"

#include <algorithm>
#include <utility>

namespace zanfly {

void FramePacer::push(MachineTime at, AdapterSnapshot snapshot) {
  waiting_.push_back({at, std::move(snapshot)});
}

std::optional<AdapterSnapshot> FramePacer::takeDue(std::optional<MachineTime> heard) {
  std::size_t due = 0;
  while (due < waiting_.size() && (!heard || waiting_[due].at <= *heard)) {
    ++due;
  }
  if (due == 0) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i + 1 < due; ++i) {
    giveBack(std::move(waiting_[i].snapshot));  // passed over unseen
  }
  std::optional<AdapterSnapshot> taken(std::move(waiting_[due - 1].snapshot));
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(due));
  return taken;
}

AdapterSnapshot FramePacer::spare() {
  if (spares_.empty()) {
    return {};
  }
  // The newest: the fewest tiles to bring up to date.
  auto newest = std::max_element(spares_.begin(), spares_.end(), [](const auto& a, const auto& b) {
    return a.change_count < b.change_count;
  });
  AdapterSnapshot snapshot = std::move(*newest);
  spares_.erase(newest);
  return snapshot;
}

void FramePacer::giveBack(AdapterSnapshot snapshot) {
  if (spares_.size() < kMostSpares) {
    spares_.push_back(std::move(snapshot));
  }
}

std::optional<MachineTime> FramePacer::untilNext(std::optional<MachineTime> heard) const {
  if (waiting_.empty() || !heard) {
    return std::nullopt;
  }
  const MachineTime next = waiting_.front().at;
  return next > *heard ? next - *heard : 0;
}

}  // namespace zanfly
