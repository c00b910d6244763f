// Bounded writes: the descriptor made non-blocking for the write, its flags put back after.
#include "host/messages/bounded_write.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace zanfly {
namespace {

// A write was dropped and none has gone out whole since.
std::atomic<bool> g_stalled{false};

long long nowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

bool writeWithinNonBlocking(int fd, std::string_view bytes, int stall_ms) {
  const int saved_errno = errno;
  const int wait_ms = g_stalled.load() ? 0 : stall_ms;
  long long stalled_since = -1;
  bool whole = true;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      stalled_since = -1;
      continue;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0 && errno != EAGAIN) {
      whole = false;  // gone
      break;
    }
    const long long now = nowMs();
    if (stalled_since < 0) {
      stalled_since = now;
    }
    const long long left = wait_ms - (now - stalled_since);
    if (left <= 0) {
      whole = false;
      break;
    }
    pollfd writable{fd, POLLOUT, 0};
    const int ready = ::poll(&writable, 1, static_cast<int>(left));
    if ((ready < 0 && errno != EINTR) ||
        (ready > 0 && (writable.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)) {
      whole = false;
      break;
    }
  }
  g_stalled.store(!whole);
  errno = saved_errno;
  return whole;
}

bool writeWithin(int fd, std::string_view bytes, int stall_ms) {
  const int saved_errno = errno;
  const int flags = ::fcntl(fd, F_GETFL);
  const bool was_blocking = flags >= 0 && (flags & O_NONBLOCK) == 0;
  if (was_blocking) {
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  const bool whole = writeWithinNonBlocking(fd, bytes, stall_ms);
  if (was_blocking) {
    ::fcntl(fd, F_SETFL, flags);
  }
  errno = saved_errno;
  return whole;
}

}  // namespace zanfly
