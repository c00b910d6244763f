// The speaker timeline: one ring per reader, fed by the single producer.
#include "machine/speaker_timeline.hpp"

#include <stdexcept>

#include "machine/private/speaker_ring.hpp"

namespace zanfly {

// 16,384 changes: the alarm loop makes about 18 a second, the fastest possible output (a
// one-period tone in every tone period) 583 a second, so a reader may fall behind by half a
// minute before anything is lost. Sinks read every few milliseconds.
class SpeakerTimeline::Ring final : public SpeakerTimeline::Reader {
 public:
  const SpeakerChange* peek() const override { return ring_.peek(); }
  void pop() override { ring_.pop(); }
  std::uint64_t lostChanges() const override { return lost_.load(std::memory_order_relaxed); }

  void setOnRecord(std::function<void()> hook) override { on_record_ = std::move(hook); }

  void push(const SpeakerChange& change) {
    if (!ring_.push(change)) {
      lost_.fetch_add(1, std::memory_order_relaxed);
    }
    if (on_record_) {
      on_record_();
    }
  }

 private:
  std::function<void()> on_record_;
  SpeakerRing<SpeakerChange, 16'384> ring_;
  std::atomic<std::uint64_t> lost_{0};
};

SpeakerTimeline::SpeakerTimeline(std::function<MachineTime()> now) : now_(std::move(now)) {}

SpeakerTimeline::~SpeakerTimeline() = default;

SpeakerTimeline::Reader& SpeakerTimeline::attachReader() {
  std::lock_guard lock(attach_mutex_);
  const std::size_t count = reader_count_.load(std::memory_order_relaxed);
  if (count == kMaxReaders) {
    throw std::length_error("the speaker timeline has no room for another reader");
  }
  rings_[count] = std::make_unique<Ring>();
  Ring& ring = *rings_[count];
  reader_count_.store(count + 1, std::memory_order_release);
  return ring;
}

void SpeakerTimeline::record(SpeakerChange change) {
  const MachineTime last_at = last_at_.load(std::memory_order_relaxed);
  if (change.at < last_at) {
    change.at = last_at;
  }
  if (change.divisor == last_divisor_.load(std::memory_order_relaxed)) {
    return;
  }
  last_at_.store(change.at, std::memory_order_relaxed);
  last_divisor_.store(change.divisor, std::memory_order_relaxed);
  const std::size_t count = reader_count_.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < count; ++i) {
    rings_[i]->push(change);
  }
  if (now_) {
    const MachineTime now = now_();
    const MachineTime late = now > change.at ? now - change.at : 0;
    late_changes_.fetch_add(1, std::memory_order_relaxed);
    late_total_counts_.fetch_add(late, std::memory_order_relaxed);
    if (late > late_max_counts_.load(std::memory_order_relaxed)) {
      late_max_counts_.store(late, std::memory_order_relaxed);
    }
  }
}

SpeakerChange SpeakerTimeline::last() const {
  return {last_at_.load(std::memory_order_relaxed), last_divisor_.load(std::memory_order_relaxed)};
}

SpeakerTimeline::Lateness SpeakerTimeline::lateness() const {
  return {late_changes_.load(std::memory_order_relaxed),
          late_total_counts_.load(std::memory_order_relaxed),
          late_max_counts_.load(std::memory_order_relaxed)};
}

}  // namespace zanfly
