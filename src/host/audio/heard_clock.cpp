// The heard clock: device frames played, back to the machine time each was rendered for.
#include "host/audio/heard_clock.hpp"

#include <algorithm>

#include "host/audio/speaker_synthesiser.hpp"

namespace zanfly {

void HeardClock::wrote(std::uint64_t device_frame, std::uint64_t sample, std::uint64_t frames) {
  if (frames == 0) {
    return;
  }
  std::lock_guard lock(mutex_);
  if (count_ > 0) {
    Span& last = spans_[(next_ + kSpans - 1) % kSpans];
    if (last.device_frame + last.frames == device_frame && last.sample + last.frames == sample) {
      last.frames += frames;  // one stretch without a jump
      return;
    }
  }
  spans_[next_] = {device_frame, sample, frames};
  next_ = (next_ + 1) % kSpans;
  count_ = std::min(count_ + 1, kSpans);
}

void HeardClock::playing(std::uint64_t device_frame, HostTime at) {
  std::lock_guard lock(mutex_);
  playing_ = true;
  played_frame_ = device_frame;
  played_at_ = at;
}

void HeardClock::stop() {
  std::lock_guard lock(mutex_);
  playing_ = false;
  count_ = 0;
}

std::optional<MachineTime> HeardClock::heardAt(HostTime at) const {
  std::lock_guard lock(mutex_);
  if (!playing_ || count_ == 0) {
    return std::nullopt;
  }
  const auto since = std::max(at - played_at_, HostTime::duration::zero());
  const auto since_ns = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
  std::uint64_t frame =
      played_frame_ + since_ns * SpeakerSynthesiser::kSampleRateHz / 1'000'000'000U;
  const Span& newest = spans_[(next_ + kSpans - 1) % kSpans];
  const Span& oldest = spans_[(next_ + kSpans - count_) % kSpans];
  const std::uint64_t end = newest.device_frame + newest.frames;
  if (frame >= end + kStarvedFrames) {
    return std::nullopt;  // the device has been given nothing for a while: it plays nothing
  }
  // The device cannot play what it has not been given, nor what was given before it opened.
  frame = std::clamp(frame, oldest.device_frame, end - 1);
  for (std::size_t i = 0; i < count_; ++i) {
    const Span& span = spans_[(next_ + kSpans - 1 - i) % kSpans];
    if (frame >= span.device_frame) {
      const std::uint64_t into = std::min(frame - span.device_frame, span.frames - 1);
      return SpeakerSynthesiser::timeOfSample(span.sample + into);
    }
  }
  return SpeakerSynthesiser::timeOfSample(oldest.sample);
}

}  // namespace zanfly
