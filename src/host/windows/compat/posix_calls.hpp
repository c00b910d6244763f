// Included before every shared host source in the Windows build: the few POSIX file calls that
// those sources make, on Windows' C runtime. Files open in binary mode (O_CLOEXEC, which every
// shared source passes, also asks for O_BINARY), paths are wide (std::filesystem::path's own
// characters), a rename replaces the file it names as on POSIX, write() takes a size_t, and
// pwrite() writes at an offset of the file's own (each file has one writer).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>
#include <windows.h>
#include <algorithm>
#include <string>

#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
#endif
// The recording's files are opened by name in a folder it made itself; Windows' C runtime
// follows no symbolic links of the POSIX kind on open.
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif

inline int open(const wchar_t* path, int flags, int mode = 0) {
  return ::_wopen(path, flags, mode);
}
inline int access(const wchar_t* path, int mode) {
  return ::_waccess(path, mode);
}
inline int unlink(const wchar_t* path) {
  return ::_wunlink(path);
}
inline int rename(const wchar_t* from, const wchar_t* to) {
  return ::MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING) != 0 ? 0 : (errno = EACCES, -1);
}
// The runtime's write() counts in unsigned int; a caller's size_t stays whole up to 2 GiB a call.
inline ssize_t write(int fd, const void* bytes, size_t size) {
  return ::_write(fd, bytes, static_cast<unsigned int>(std::min<size_t>(size, 1U << 30)));
}
inline ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
  if (::_lseeki64(fd, offset, SEEK_SET) < 0) {
    return -1;
  }
  return ::_write(fd, bytes, static_cast<unsigned int>(size));
}

// The descriptor calls on a folder (FolderFiles keeps its folder open as a descriptor): the
// name is looked up in the folder the descriptor's handle names.
inline std::wstring folderPathOfFd(int dir_fd, const char* name) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(dir_fd));
  std::wstring path(32768, L'\0');
  const DWORD length =
      ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
  path.resize(length);
  const std::string relative(name);
  if (relative != ".") {
    path += L'\\';
    path.append(relative.begin(), relative.end());
  }
  return path;
}
inline int faccessat(int dir_fd, const char* name, int mode, int) {
  return ::_waccess(folderPathOfFd(dir_fd, name).c_str(), mode);
}
inline int unlinkat(int dir_fd, const char* name, int) {
  return ::DeleteFileW(folderPathOfFd(dir_fd, name).c_str()) != 0 ? 0 : (errno = ENOENT, -1);
}
// The key log's file is written only at its end already: asking for O_APPEND changes nothing.
#define F_GETFL 3
#define F_SETFL 4
inline int fcntl(int, int, int = 0) {
  return 0;
}
