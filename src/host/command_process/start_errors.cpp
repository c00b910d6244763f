// The errno → DOS extended error code table, with the reason for each row.
#include "host/command_process/start_errors.hpp"

#include <cerrno>
#include <iterator>

namespace zanfly {
namespace {

struct StartError {
  int error_number;
  std::uint16_t dos_code;
};

// DOS codes: 3 path not found, 4 too many open files, 5 access denied, 8 not enough memory,
// 10 invalid environment, 11 invalid format, 31 general failure.
constexpr StartError kStartErrors[] = {
    {ENOTDIR, 3},       // a component of the path is a file, not a directory: path not found
    {ELOOP, 3},         // the path loops through symbolic links: it leads nowhere
    {ENAMETOOLONG, 3},  // a path DOS could not even name
    {EACCES, 5},        // no execute or search permission
    {EPERM, 5},         // the host forbids the start (a mount or security rule)
    {ETXTBSY, 5},       // the file is open for writing: DOS's sharing refusal
    {EISDIR, 5},        // a directory cannot be run
    {ENOMEM, 8},        // no memory for the new program
    {EAGAIN, 8},        // no room for a new process: the nearest is too little memory
    {E2BIG, 10},        // arguments and environment too large: the environment is refused
    {ENOEXEC, 11},      // not a program file the host can run: invalid format
    {EMFILE, 4},        // the loader ran out of file descriptors
    {ENFILE, 4},
};

}  // namespace

std::uint16_t dosErrorOfStartErrno(int error_number, bool directory_exists) {
  if (error_number == ENOENT) {
    // The file itself is missing (2), or a directory on its path is (3).
    return directory_exists ? 2 : 3;
  }
  for (const StartError& row : kStartErrors) {
    if (row.error_number == error_number) {
      return row.dos_code;
    }
  }
  return 31;  // anything else: general failure
}

}  // namespace zanfly
