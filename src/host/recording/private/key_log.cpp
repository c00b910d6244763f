// keys.txt: made empty, then appended to a line at a time.
#include "host/recording/private/key_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace zanfly::recording {

KeyLog::KeyLog(UniqueFd file, std::filesystem::path path)
    : path_(std::move(path)), fd_(std::move(file)) {
  // Every line goes at the file's end, whatever else moved the offset.
  const int flags = ::fcntl(fd_.get(), F_GETFL);
  ::fcntl(fd_.get(), F_SETFL, flags | O_APPEND);
}

void KeyLog::append(std::string_view item) {
  std::string line(item);
  line += '\n';
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_.get(), line.data() + done, line.size() - done);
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
