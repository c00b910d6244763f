// Standard error closed, for a moment, to what libraries print on their own: while SDL starts
// its video (a Wayland library tells of a missing runtime directory before SDL tries the next
// driver) or opens and closes a sound device (a sound server's complaints). Their failures reach
// the user through SDL's own error text, in zanfly's words; their chatter is not the program's
// output. On the thread that opens the devices, before the run's other threads write anything.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace zanfly {

class QuietStderr {
 public:
  QuietStderr() : saved_(::dup(STDERR_FILENO)) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) {
      std::fflush(stderr);
      ::dup2(null, STDERR_FILENO);
    }
    if (null >= 0) {
      ::close(null);
    }
  }
  ~QuietStderr() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

}  // namespace zanfly
