// Writing to a terminal (or any descriptor) without being held by it: a terminal that stops
// reading (a stalled connection, a pane nobody drains) must not keep the program from a stop or
// from its end. Async-signal-safe: fcntl(), poll(), write() and the monotonic clock only.
#pragma once

#include <string_view>

namespace zanfly {

// Writes `bytes` to `fd`, waiting at most `stall_ms` each time the descriptor takes nothing;
// what it has not taken then is dropped. Once a write has been dropped, the following ones wait
// for nothing until one goes out whole again, so that a terminal that has stopped reading costs
// the wait once. The descriptor's blocking mode is as it was afterwards. True when all went out.
bool writeWithin(int fd, std::string_view bytes, int stall_ms);
// writeWithin() on a descriptor that is non-blocking already (one of the process's own): no
// change of its mode, no system call beyond the writes (and a poll where it takes nothing).
bool writeWithinNonBlocking(int fd, std::string_view bytes, int stall_ms);

}  // namespace zanfly
