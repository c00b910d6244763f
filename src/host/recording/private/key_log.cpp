// keys.txt: made empty, then appended to a line at a time.
#include "host/recording/private/key_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/recording/png_writer.hpp"

namespace zanfly::recording {
namespace {

// The one place where keys.txt is opened: made whole (empty) in the folder, then opened to
// append.
int openKeyLog(const std::filesystem::path& path) {
  writeFileBytes(path, {});
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
  }
  return fd;
}

}  // namespace

KeyLog::KeyLog(const std::filesystem::path& path) : path_(path), fd_(openKeyLog(path)) {}

KeyLog::~KeyLog() {
  ::close(fd_);
}

void KeyLog::append(std::string_view item) {
  std::string line(item);
  line += '\n';
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      throw std::runtime_error("cannot write " + path_.string() + ": " + std::strerror(error));
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace zanfly::recording
