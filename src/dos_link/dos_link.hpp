// The link that carries the DOS drive table between zanfly and its command interpreter: a
// private socket pair per run, no files. The parent keeps one end and hands the other to the
// child as file descriptor 3 (kChildLinkFd). The parent writes the table and shuts down its
// writing side; the child reads to end of file at start, and just before it exits writes its
// table, changed or not, back and closes the link; the parent then reads to end of file.
//
// A table is a few hundred bytes, far below a socket's buffer, so the child's final write
// completes even while the parent is still busy with the child's output; the parent may read
// the table back after the child has ended.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "machine/dos_drives.hpp"

namespace zanfly {

// The descriptor number at which the child finds its end of the link.
inline constexpr int kChildLinkFd = 3;

// Owns one file descriptor and closes it when destroyed.
class LinkFd {
 public:
  LinkFd() = default;
  explicit LinkFd(int fd) : fd_(fd) {}
  LinkFd(LinkFd&& other) noexcept : fd_(other.release()) {}
  LinkFd& operator=(LinkFd&& other) noexcept;
  LinkFd(const LinkFd&) = delete;
  LinkFd& operator=(const LinkFd&) = delete;
  ~LinkFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset();

 private:
  int fd_ = -1;
};

struct DosLinkPair {
  LinkFd parent_end;  // close-on-exec
  // Close-on-exec, and never numbered 0 to 3, so that a dup2 onto descriptor 3 in the child
  // always makes a fresh, inheritable descriptor.
  LinkFd child_end;
};

// A new connected pair of stream sockets; empty when the host refuses one.
std::optional<DosLinkPair> createDosLink();

// Reads `fd` to end of file, retrying interrupted reads. Empty on a read error.
std::optional<std::string> readAllFromFd(int fd);
// Writes all of `bytes` to `fd`, retrying interrupted and partial writes; a closed peer is an
// error, never a SIGPIPE. False on an error.
bool writeAllToFd(int fd, std::string_view bytes);

// Parent side: writes `table` and shuts down the writing side of `fd`.
bool sendDriveTable(int fd, const DriveTable& table);
// Parent side, after sendDriveTable: the table the child wrote back, read to end of file.
// Empty when the child wrote none or something that is not a table.
std::optional<DriveTable> receiveDriveTable(int fd);

// Child side: the table on kChildLinkFd when that descriptor is open, is a socket and carries a
// table; empty otherwise (the interpreter then runs on its own).
std::optional<DriveTable> readChildDriveTable();
// Child side: writes `table` back on kChildLinkFd and closes it. Call only after a table was
// read from it, so that a descriptor 3 that belongs to someone else is never written.
void writeChildDriveTable(const DriveTable& table);

}  // namespace zanfly
