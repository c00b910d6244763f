// The key poll that never waits, and the text operations the program's key waits use:
// storing a result into a text variable and comparing two texts.
#pragma once

#include "machine/keyboard_buffer.hpp"
#include "machine/machine_clock.hpp"
#include "runtime/byte_string.hpp"

namespace zanfly {

// Takes at most one key from `buffer`: the empty text when none waits, a 1-byte text holding the
// character code of an ordinary key, or 0 and the scan code of an extended key. Never waits for
// a key; an empty poll lets `clock` idle (virtual time moves a small step, real time may yield
// for at most a millisecond). Raises run-time error 7 when a result cannot be stored.
ByteString pollKey(KeyboardBuffer& buffer, MachineClock& clock);

// Bytes compared pair by pair as unsigned values, then the lengths: equal exactly when both
// have the same length and bytes.
TextOrder compareText(const ByteString& left, const ByteString& right);

// The variable takes the fresh value over without a copy; its old value is released.
void storeText(ByteString& variable, ByteString&& value);

}  // namespace zanfly
