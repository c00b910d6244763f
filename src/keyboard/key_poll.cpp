// The key poll and the text operations.
#include "keyboard/key_poll.hpp"

#include <algorithm>
#include <new>

#include "runtime/run_time_error.hpp"

namespace zanfly {

ByteString pollKey(KeyboardBuffer& buffer, MachineClock& clock) {
  const auto key = buffer.take();
  if (!key) {
    clock.idle();
    return {};
  }
  // From here on the key is consumed, whatever becomes of the result.
  try {
    if (key->character != 0) {
      return ByteString{key->character};
    }
    return ByteString{0, key->scan};
  } catch (const std::bad_alloc&) {
    raiseError(kErrorOutOfMemory);
  }
}

TextOrder compareText(const ByteString& left, const ByteString& right) {
  const std::size_t common = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (left[i] != right[i]) {
      return left[i] < right[i] ? TextOrder::Less : TextOrder::Greater;
    }
  }
  if (left.size() == right.size()) {
    return TextOrder::Equal;
  }
  return left.size() < right.size() ? TextOrder::Less : TextOrder::Greater;
}

void storeText(ByteString& variable, ByteString&& value) {
  variable = std::move(value);
}

}  // namespace zanfly
