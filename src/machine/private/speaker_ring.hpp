// A single-producer single-consumer ring of speaker changes: the tone clock (or the caller with
// the tone clock held off) pushes, one audio sink's thread pops. Lock-free, fixed capacity, no
// allocation after construction.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zanfly {

template <class Item, std::size_t kCapacity>
class SpeakerRing {
  static_assert((kCapacity & (kCapacity - 1)) == 0, "the capacity must be a power of two");

 public:
  // Producer only. False when the ring is full (the item is dropped).
  bool push(const Item& item) {
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == kCapacity) {
      return false;
    }
    items_[tail % kCapacity] = item;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Consumer only. The oldest item, or nullptr when the ring is empty. Valid until pop().
  const Item* peek() const {
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) {
      return nullptr;
    }
    return &items_[head % kCapacity];
  }

  // Consumer only, after a peek() that returned an item.
  void pop() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

 private:
  std::array<Item, kCapacity> items_{};
  // Counters that only grow; their difference is the fill level.
  alignas(64) std::atomic<std::uint64_t> head_{0};
  alignas(64) std::atomic<std::uint64_t> tail_{0};
};

}  // namespace zanfly
