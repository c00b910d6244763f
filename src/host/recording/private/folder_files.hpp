// The one way every file of a recording and of a video is made: inside a folder held open by
// its descriptor, never through a symbolic link. A file is created new (O_CREAT | O_EXCL |
// O_NOFOLLOW, so that nothing already at its name, a planted link least of all, is opened),
// or written whole under a temporary name of its own and renamed into place, which replaces
// the name itself and never what a link there points to. Removing takes only regular files,
// checked without following a link. The folder itself is the one the user named (which may be
// reached through a link of the user's own); a folder inside it is opened without following
// one.
//
// A temporary file can be marked to be removed if a signal ends the process before it is
// renamed into place (removeOnFatalSignal), so that a run ended that way leaves no half file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/unique_fd.hpp"

namespace zanfly::recording {

// What stands at a name, seen without following a link.
enum class EntryKind { None, RegularFile, Folder, Other };

// How a temporary name is chosen: `name`.part, the folder's own name for it (something left at
// it that is not a folder is removed first), or a name no other file has (beside a user's
// files, where `name`.part may be one of theirs).
enum class TemporaryName { Fixed, Unique };

class RemovedOnFatalSignal;

class FolderFiles {
 public:
  // Opens the folder `dir`, made first when `make` and missing. Throws std::runtime_error with
  // the reason (the system's words, or "not a folder").
  static FolderFiles open(const std::filesystem::path& dir, bool make);

  // The folder `name` inside this one, made when `make` and missing, never reached through a
  // symbolic link (one there is refused). Throws std::runtime_error with the reason.
  FolderFiles folder(const std::string& name, bool make) const;

  EntryKind kindOf(const std::string& name) const;
  // The names in the folder (not "." or ".."), unsorted.
  std::vector<std::string> names() const;

  // A new file `name`, opened for writing and reading; nothing may stand at the name. Throws
  // std::runtime_error "cannot write PATH: reason".
  UniqueFd createNew(const std::string& name) const;
  // A new temporary file for `name`; its name is put in `temporary`. With `removed`, the file is
  // marked for removal by a fatal signal from before it exists, so that no moment is left in
  // which a signal leaves it behind. Throws as createNew does.
  UniqueFd createTemporary(const std::string& name, TemporaryName how, std::string& temporary,
                           RemovedOnFatalSignal* removed = nullptr) const;
  // Renames `from` to `to` inside the folder. With `replace` whatever stands at `to` (a file, a
  // link) is replaced; without it, something at `to` is an error. Throws "cannot write PATH".
  void rename(const std::string& from, const std::string& to, bool replace) const;
  // Writes `bytes` as the file `name`, replacing what is there, through a temporary name renamed
  // at the end: whoever looks (or a run ended half-way) sees the whole file or none. A failed
  // write removes what it wrote and throws "cannot write PATH: reason".
  void writeWhole(const std::string& name, std::span<const std::uint8_t> bytes) const;
  // Removes `name` if it is a regular file; something else there is left alone. Throws
  // "cannot remove PATH: reason" when the removal fails.
  void removeFile(const std::string& name) const;

  // The path for messages and for what the user reads.
  std::filesystem::path pathOf(const std::string& name) const { return path_ / name; }
  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_.get(); }

 private:
  FolderFiles(UniqueFd fd, std::filesystem::path path)
      : fd_(std::move(fd)), path_(std::move(path)) {}

  UniqueFd fd_;
  std::filesystem::path path_;
};

// Writes all of `bytes` to `fd`; false with errno set (ENOSPC for a write that takes nothing).
bool writeAll(int fd, std::span<const std::uint8_t> bytes);

// While armed, the file `name` in `folder` is removed by a signal that ends the process (one
// at a time in the process; the folder outlives it). Dismissed once the file has its place.
class RemovedOnFatalSignal {
 public:
  RemovedOnFatalSignal() = default;
  ~RemovedOnFatalSignal() { dismiss(); }
  // False when another one is armed already (or the name is too long to keep).
  bool arm(const FolderFiles& folder, const std::string& name);
  RemovedOnFatalSignal(const RemovedOnFatalSignal&) = delete;
  RemovedOnFatalSignal& operator=(const RemovedOnFatalSignal&) = delete;
  void dismiss();

 private:
  bool armed_ = false;
};

}  // namespace zanfly::recording
