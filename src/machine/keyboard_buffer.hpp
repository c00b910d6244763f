// The PC's keyboard buffer: typed keys in the order typed, filled by the host's input (which
// plays the keyboard interrupt) from any thread, read by the machine thread.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "machine/pc_keys.hpp"

namespace zanfly {

class KeyboardBuffer {
 public:
  // Keys beyond this many waiting are dropped, so that a flood of input cannot grow memory
  // without bound; far more than anyone types ahead.
  static constexpr std::size_t kCapacity = 4096;

  // `on_key` (may be empty) runs after each push, on the pushing thread, with no lock held: the
  // machine clock's notify(), so that a waiting machine thread wakes at once.
  explicit KeyboardBuffer(std::function<void()> on_key = {}) : on_key_(std::move(on_key)) {}

  // Before keys arrive. `observer` (may be empty) sees each key that push() accepts, on the
  // pushing thread, with no lock held, before `on_key`: a recording's log of the keys.
  void setObserver(std::function<void(PcKey)> observer) { observer_ = std::move(observer); }

  // Any thread. Appends a key; returns false when the buffer was full and the key was dropped.
  // The machine's own input (a scripted key at its machine time, a typed key admitted).
  bool push(PcKey key);
  // Any thread. A key the host typed (the terminal's or the window's input): held until the
  // machine thread next ends a wait, where admitTyped() enters it at that machine time, so that
  // the program sees it at a point that a replay of the run reproduces. Runs `on_key`, so that a
  // waiting machine thread wakes. False when the keys held and waiting fill the buffer.
  bool type(PcKey key);
  // Machine thread. Enters the keys typed since the last call, in the order typed, as push().
  void admitTyped();
  // Any thread; never blocks beyond the short lock. Whether a key is waiting.
  bool hasKey() const;
  // Machine thread. The oldest key, if any, left in the buffer.
  std::optional<PcKey> peek() const;
  // Machine thread. Removes and returns the oldest key, if any.
  std::optional<PcKey> take();
  // Machine thread. Removes the oldest key for which `matches` holds, wherever it stands (a
  // running command's escape key, seen at once even behind keys it never reads); false when
  // there is none.
  bool takeFirstWhere(bool (*matches)(PcKey));
  // Number of keys waiting.
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::deque<PcKey> keys_;
  std::deque<PcKey> typed_;  // typed, not yet admitted
  std::function<void()> on_key_;
  std::function<void(PcKey)> observer_;
};

}  // namespace zanfly
