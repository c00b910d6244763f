// Writing to the console or a pipe on Windows: the C runtime's write, whole. (A Windows console
// does not stop taking output the way a stalled terminal connection does; a pipe nobody drains
// would hold this write as it holds the run's other output.)
#include <io.h>

#include <algorithm>

#include "host/messages/bounded_write.hpp"

namespace zanfly {

bool writeWithin(int fd, std::string_view bytes, int) {
  while (!bytes.empty()) {
    const auto size = static_cast<unsigned int>(std::min<std::size_t>(bytes.size(), 1U << 30));
    const int n = ::_write(fd, bytes.data(), size);
    if (n <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool writeWithinNonBlocking(int fd, std::string_view bytes, int stall_ms) {
  return writeWithin(fd, bytes, stall_ms);
}

}  // namespace zanfly
