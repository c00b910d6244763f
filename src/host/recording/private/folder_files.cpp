// Files made inside an open folder with the *at() calls, never through a symbolic link.
#include "host/recording/private/folder_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "host/command_process/exit_signals.hpp"

namespace zanfly::recording {
namespace {

constexpr int kCreateFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
// Removing what stands at a fixed temporary name and creating it again is tried this often
// before another process that keeps putting something there wins.
constexpr int kCreateAttempts = 4;
constexpr int kUniqueAttempts = 100;

[[noreturn]] void failWrite(const std::filesystem::path& path, int error) {
  throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(error));
}

// The temporary file that a fatal signal removes: the one place a signal handler finds it.
struct DoomedTemporary {
  std::atomic<int> folder_fd{-1};
  std::array<char, 512> name{};
};
DoomedTemporary g_doomed;

void removeDoomedTemporary() {
  const int saved_errno = errno;
  const int fd = g_doomed.folder_fd.exchange(-1);
  if (fd >= 0) {
    ::unlinkat(fd, g_doomed.name.data(), 0);
  }
  errno = saved_errno;
}

}  // namespace

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      if (n == 0) {
        errno = ENOSPC;
      }
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

FolderFiles FolderFiles::open(const std::filesystem::path& dir, bool make) {
  if (make) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
      throw std::runtime_error(error.message());
    }
  }
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    throw std::runtime_error(errno == ENOTDIR ? "not a folder" : std::strerror(errno));
  }
  return FolderFiles(UniqueFd(fd), dir);
}

FolderFiles FolderFiles::folder(const std::string& name, bool make) const {
  if (make && ::mkdirat(fd_.get(), name.c_str(), 0755) != 0 && errno != EEXIST) {
    throw std::runtime_error(std::strerror(errno));
  }
  const int fd = ::openat(fd_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (kindOf(name) == EntryKind::Other) {
      throw std::runtime_error(pathOf(name).string() +
                               " is a symbolic link or not a folder, which a recording never "
                               "writes through");
    }
    throw std::runtime_error(error == ENOTDIR ? pathOf(name).string() + " is not a folder"
                                              : std::string(std::strerror(error)));
  }
  return FolderFiles(UniqueFd(fd), path_ / name);
}

EntryKind FolderFiles::kindOf(const std::string& name) const {
  struct stat info {};
  if (::fstatat(fd_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return EntryKind::None;
  }
  if (S_ISREG(info.st_mode)) {
    return EntryKind::RegularFile;
  }
  return S_ISDIR(info.st_mode) ? EntryKind::Folder : EntryKind::Other;
}

std::vector<std::string> FolderFiles::names() const {
  std::vector<std::string> names;
  const int fd = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return names;
  }
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  ::closedir(listing);
  return names;
}

UniqueFd FolderFiles::createNew(const std::string& name) const {
  const int fd = ::openat(fd_.get(), name.c_str(), kCreateFlags, 0644);
  if (fd < 0) {
    const int error = errno;
    if (error == EEXIST || error == ELOOP) {
      throw std::runtime_error("cannot write " + pathOf(name).string() +
                               ": something is already there");
    }
    failWrite(pathOf(name), error);
  }
  return UniqueFd(fd);
}

UniqueFd FolderFiles::createTemporary(const std::string& name, TemporaryName how,
                                      std::string& temporary, RemovedOnFatalSignal* removed) const {
  const int attempts = how == TemporaryName::Fixed ? kCreateAttempts : kUniqueAttempts;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    temporary = how == TemporaryName::Fixed ? name + ".part"
                                            : "." + name + "." + std::to_string(::getpid()) + "-" +
                                                  std::to_string(attempt) + ".part";
    if (removed != nullptr) {
      removed->arm(*this, temporary);
    }
    const int fd = ::openat(fd_.get(), temporary.c_str(), kCreateFlags, 0644);
    if (fd >= 0) {
      return UniqueFd(fd);
    }
    const int error = errno;
    if (removed != nullptr) {
      removed->dismiss();
    }
    if (error != EEXIST) {
      failWrite(pathOf(name), error);
    }
    // The fixed name is the folder's own: a file or a link left there (by a stopped run, or
    // planted) goes. Removing a link never touches what it points to.
    if (how == TemporaryName::Fixed && kindOf(temporary) != EntryKind::Folder) {
      ::unlinkat(fd_.get(), temporary.c_str(), 0);
    }
  }
  failWrite(pathOf(name), EEXIST);
}

void FolderFiles::rename(const std::string& from, const std::string& to, bool replace) const {
  const int done =
      replace ? ::renameat(fd_.get(), from.c_str(), fd_.get(), to.c_str())
              : ::renameat2(fd_.get(), from.c_str(), fd_.get(), to.c_str(), RENAME_NOREPLACE);
  if (done != 0) {
    const int error = errno;
    if (error == EEXIST) {
      throw std::runtime_error("cannot write " + pathOf(to).string() +
                               ": a file of that name appeared meanwhile (--force replaces it)");
    }
    failWrite(pathOf(to), error);
  }
}

void FolderFiles::writeWhole(const std::string& name, std::span<const std::uint8_t> bytes) const {
  std::string temporary;
  UniqueFd fd = createTemporary(name, TemporaryName::Fixed, temporary);
  const auto fail = [&](int error) {
    ::unlinkat(fd_.get(), temporary.c_str(), 0);
    failWrite(pathOf(name), error);
  };
  if (!writeAll(fd.get(), bytes)) {
    const int error = errno;
    fd.reset();
    fail(error);
  }
  if (::close(fd.release()) != 0) {
    fail(errno);
  }
  if (::renameat(fd_.get(), temporary.c_str(), fd_.get(), name.c_str()) != 0) {
    fail(errno);
  }
}

void FolderFiles::removeFile(const std::string& name) const {
  if (kindOf(name) != EntryKind::RegularFile) {
    return;
  }
  if (::unlinkat(fd_.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
    throw std::runtime_error("cannot remove " + pathOf(name).string() + ": " +
                             std::strerror(errno));
  }
}

bool RemovedOnFatalSignal::arm(const FolderFiles& folder, const std::string& name) {
  dismiss();
  if (name.size() >= g_doomed.name.size() || g_doomed.folder_fd.load() >= 0) {
    return false;  // one at a time; a second one is removed by its owner only
  }
  std::memcpy(g_doomed.name.data(), name.c_str(), name.size() + 1);
  addExitHook(removeDoomedTemporary);
  g_doomed.folder_fd.store(folder.fd());
  armed_ = true;
  return true;
}

void RemovedOnFatalSignal::dismiss() {
  if (armed_) {
    armed_ = false;
    g_doomed.folder_fd.store(-1);
  }
}

}  // namespace zanfly::recording
