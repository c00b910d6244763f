// The recording's folder on Windows: the folder held open by a handle (its CRT descriptor is the
// folder's fd()), every file made new inside it by name with CREATE_NEW, never through a
// reparse point (a symbolic link or junction at a name is refused or, for the folder's own
// temporary names, removed), written whole under a temporary name and moved into place.
// Windows ends a process without the POSIX signals, so a temporary file is not removed by one:
// a killed run may leave a ".part" file, which the next run's own temporary name replaces.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "host/recording/private/folder_files.hpp"
#include "host/windows/private/wide_text.hpp"

namespace zanfly::recording {
namespace {

constexpr int kUniqueAttempts = 100;

[[noreturn]] void failWrite(const std::filesystem::path& path, DWORD error) {
  throw std::runtime_error("cannot write " + path.string() + ": " + windowsErrorText(error));
}

// The folder's handle as a CRT descriptor; -1 when it cannot be opened.
int openFolder(const std::filesystem::path& dir, DWORD& error) {
  HANDLE handle = ::CreateFileW(dir.c_str(), FILE_LIST_DIRECTORY,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = ::GetLastError();
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
  if (fd < 0) {
    error = ERROR_TOO_MANY_OPEN_FILES;
    ::CloseHandle(handle);
  }
  return fd;
}

EntryKind kindAt(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  if (error || status.type() == std::filesystem::file_type::not_found) {
    return EntryKind::None;
  }
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return EntryKind::Other;  // a link or a junction: never followed
  }
  if (status.type() == std::filesystem::file_type::regular) {
    return EntryKind::RegularFile;
  }
  return status.type() == std::filesystem::file_type::directory ? EntryKind::Folder
                                                                : EntryKind::Other;
}

}  // namespace

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto size =
        static_cast<unsigned int>(std::min<std::size_t>(bytes.size() - done, 1U << 30));
    const int n = ::_write(fd, bytes.data() + done, size);
    if (n <= 0) {
      if (n == 0) {
        errno = ENOSPC;
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

FolderFiles FolderFiles::open(const std::filesystem::path& dir, bool make) {
  std::error_code made;
  if (make) {
    std::filesystem::create_directories(dir, made);
  }
  std::error_code error;
  if (!std::filesystem::is_directory(dir, error)) {
    throw std::runtime_error(made ? made.message() : "not a folder");
  }
  DWORD reason = 0;
  const int fd = openFolder(dir, reason);
  if (fd < 0) {
    throw std::runtime_error(windowsErrorText(reason));
  }
  return FolderFiles(UniqueFd(fd), dir);
}

FolderFiles FolderFiles::folder(const std::string& name, bool make) const {
  const std::filesystem::path dir = pathOf(name);
  EntryKind kind = kindAt(dir);
  if (kind == EntryKind::None && make) {
    if (::CreateDirectoryW(dir.c_str(), nullptr) == 0 && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      throw std::runtime_error(windowsErrorText(::GetLastError()));
    }
    kind = kindAt(dir);
  }
  if (kind != EntryKind::Folder) {
    throw std::runtime_error(kind == EntryKind::None ? "no such folder" : "not a folder");
  }
  DWORD reason = 0;
  const int fd = openFolder(dir, reason);
  if (fd < 0) {
    throw std::runtime_error(windowsErrorText(reason));
  }
  return FolderFiles(UniqueFd(fd), dir);
}

EntryKind FolderFiles::kindOf(const std::string& name) const {
  return kindAt(pathOf(name));
}

std::vector<std::string> FolderFiles::names() const {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
    names.push_back(utf8FromWide(entry.path().filename().native()));
  }
  return names;
}

UniqueFd FolderFiles::createNew(const std::string& name) const {
  const std::filesystem::path path = pathOf(name);
  HANDLE handle =
      ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    failWrite(path, ::GetLastError());
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    failWrite(path, ERROR_TOO_MANY_OPEN_FILES);
  }
  return UniqueFd(fd);
}

UniqueFd FolderFiles::createTemporary(const std::string& name, TemporaryName how,
                                      std::string& temporary, RemovedOnFatalSignal* removed) const {
  const int attempts = how == TemporaryName::Fixed ? 2 : kUniqueAttempts;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    temporary = how == TemporaryName::Fixed
                    ? name + ".part"
                    : "." + name + "." + std::to_string(::GetCurrentProcessId()) + "-" +
                          std::to_string(attempt) + ".part";
    // The fixed name is the folder's own: a file or a link left there goes.
    if (how == TemporaryName::Fixed && attempt == 0) {
      const EntryKind kind = kindOf(temporary);
      if (kind == EntryKind::RegularFile || kind == EntryKind::Other) {
        ::DeleteFileW(pathOf(temporary).c_str());
      }
    }
    if (kindOf(temporary) != EntryKind::None) {
      continue;
    }
    if (removed != nullptr) {
      removed->arm(*this, temporary);
    }
    return createNew(temporary);
  }
  failWrite(pathOf(name), ERROR_FILE_EXISTS);
}

void FolderFiles::rename(const std::string& from, const std::string& to, bool replace) const {
  if (::MoveFileExW(pathOf(from).c_str(), pathOf(to).c_str(),
                    replace ? MOVEFILE_REPLACE_EXISTING : 0) == 0) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      throw std::runtime_error("cannot write " + pathOf(to).string() +
                               ": a file of that name appeared meanwhile (--force replaces it)");
    }
    failWrite(pathOf(to), error);
  }
}

void FolderFiles::writeWhole(const std::string& name, std::span<const std::uint8_t> bytes) const {
  std::string temporary;
  UniqueFd fd = createTemporary(name, TemporaryName::Fixed, temporary);
  const bool written = writeAll(fd.get(), bytes);
  fd.reset();
  if (!written) {
    ::DeleteFileW(pathOf(temporary).c_str());
    throw std::runtime_error("cannot write " + pathOf(name).string() + ": " + std::strerror(errno));
  }
  if (::MoveFileExW(pathOf(temporary).c_str(), pathOf(name).c_str(), MOVEFILE_REPLACE_EXISTING) ==
      0) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(pathOf(temporary).c_str());
    failWrite(pathOf(name), error);
  }
}

void FolderFiles::removeFile(const std::string& name) const {
  if (kindOf(name) != EntryKind::RegularFile) {
    return;
  }
  if (::DeleteFileW(pathOf(name).c_str()) == 0 && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
    throw std::runtime_error("cannot remove " + pathOf(name).string() + ": " +
                             windowsErrorText(::GetLastError()));
  }
}

bool RemovedOnFatalSignal::arm(const FolderFiles&, const std::string&) {
  armed_ = true;
  return true;
}

void RemovedOnFatalSignal::dismiss() {
  armed_ = false;
}

}  // namespace zanfly::recording
