// The drive-table link: socket pair creation and the reads and writes on either end.
#include "dos_link/dos_link.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

namespace zanfly {

LinkFd& LinkFd::operator=(LinkFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int LinkFd::release() {
  return std::exchange(fd_, -1);
}

void LinkFd::reset() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

std::optional<DosLinkPair> createDosLink() {
  std::array<int, 2> fds{-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds.data()) != 0) {
    return std::nullopt;
  }
  DosLinkPair pair{LinkFd(fds[0]), LinkFd(fds[1])};
  if (pair.child_end.get() <= kChildLinkFd) {
    int moved = ::fcntl(pair.child_end.get(), F_DUPFD_CLOEXEC, kChildLinkFd + 1);
    if (moved < 0) {
      return std::nullopt;
    }
    pair.child_end = LinkFd(moved);
  }
  return pair;
}

std::optional<std::string> readAllFromFd(int fd) {
  std::string bytes;
  std::array<char, 4096> buffer{};
  while (true) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return std::nullopt;
    }
    if (got == 0) {
      return bytes;
    }
    bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

bool writeAllToFd(int fd, std::string_view bytes) {
  bool is_socket = true;
  while (!bytes.empty()) {
    ssize_t put = is_socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                            : ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == ENOTSOCK && is_socket) {
      is_socket = false;
      continue;
    }
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

bool sendDriveTable(int fd, const DriveTable& table) {
  bool written = writeAllToFd(fd, serializeDriveTable(table));
  return ::shutdown(fd, SHUT_WR) == 0 && written;
}

std::optional<DriveTable> receiveDriveTable(int fd) {
  std::optional<std::string> bytes = readAllFromFd(fd);
  if (!bytes) {
    return std::nullopt;
  }
  return parseDriveTable(*bytes);
}

std::optional<DriveTable> readChildDriveTable() {
  struct stat info {};
  if (::fstat(kChildLinkFd, &info) != 0 || !S_ISSOCK(info.st_mode)) {
    return std::nullopt;
  }
  // Nothing this program starts should inherit the link.
  ::fcntl(kChildLinkFd, F_SETFD, FD_CLOEXEC);
  std::optional<std::string> bytes = readAllFromFd(kChildLinkFd);
  if (!bytes) {
    return std::nullopt;
  }
  return parseDriveTable(*bytes);
}

void writeChildDriveTable(const DriveTable& table) {
  writeAllToFd(kChildLinkFd, serializeDriveTable(table));
  ::close(kChildLinkFd);
}

}  // namespace zanfly
