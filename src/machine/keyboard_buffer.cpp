// The keyboard buffer: a deque under a short lock.
#include "machine/keyboard_buffer.hpp"

#include <algorithm>

namespace zanfly {

bool KeyboardBuffer::push(PcKey key) {
  {
    std::lock_guard lock(mutex_);
    if (keys_.size() >= kCapacity) {
      return false;
    }
    keys_.push_back(key);
  }
  if (observer_) {
    observer_(key);
  }
  if (on_key_) {
    on_key_();
  }
  return true;
}

bool KeyboardBuffer::type(PcKey key) {
  {
    std::lock_guard lock(mutex_);
    if (keys_.size() + typed_.size() >= kCapacity) {
      return false;
    }
    typed_.push_back(key);
  }
  if (on_key_) {
    on_key_();
  }
  return true;
}

void KeyboardBuffer::admitTyped() {
  for (;;) {
    PcKey key;
    {
      std::lock_guard lock(mutex_);
      if (typed_.empty()) {
        return;
      }
      key = typed_.front();
      typed_.pop_front();
    }
    push(key);
  }
}

bool KeyboardBuffer::hasKey() const {
  std::lock_guard lock(mutex_);
  return !keys_.empty();
}

std::optional<PcKey> KeyboardBuffer::peek() const {
  std::lock_guard lock(mutex_);
  if (keys_.empty()) {
    return std::nullopt;
  }
  return keys_.front();
}

std::optional<PcKey> KeyboardBuffer::take() {
  std::lock_guard lock(mutex_);
  if (keys_.empty()) {
    return std::nullopt;
  }
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

bool KeyboardBuffer::takeFirstWhere(bool (*matches)(PcKey)) {
  std::lock_guard lock(mutex_);
  const auto found = std::find_if(keys_.begin(), keys_.end(), matches);
  if (found == keys_.end()) {
    return false;
  }
  keys_.erase(found);
  return true;
}

std::size_t KeyboardBuffer::size() const {
  std::lock_guard lock(mutex_);
  return keys_.size();
}

}  // namespace zanfly
