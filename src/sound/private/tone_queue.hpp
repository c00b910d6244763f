// The tone queue's storage: a first-in first-out ring of 32 waiting tone entries, obtained once
// and kept. The sounding tone is not in it.
#pragma once

#include <array>
#include <cstddef>

#include "sound/tone_entry.hpp"

namespace zanfly {

class ToneQueue {
 public:
  static constexpr std::size_t kCapacity = 32;

  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == kCapacity; }
  std::size_t size() const { return count_; }
  void clear() {
    head_ = 0;
    count_ = 0;
  }
  // Only when not full.
  void push(const ToneEntry& entry) {
    entries_[(head_ + count_) % kCapacity] = entry;
    ++count_;
  }
  // Only when not empty.
  ToneEntry pop() {
    const ToneEntry entry = entries_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return entry;
  }

 private:
  std::array<ToneEntry, kCapacity> entries_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace zanfly
