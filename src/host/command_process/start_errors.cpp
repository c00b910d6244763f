// The errno → DOS extended error code table, with the reason for each row.
#include "host/command_process/start_errors.hpp"

#include <cerrno>
#include <iterator>

#include "machine/dos_errors.hpp"

namespace zanfly {
namespace {

struct StartError {
  int error_number;
  std::uint16_t dos_code;
};

constexpr StartError kStartErrors[] = {
    {ENOTDIR, kDosPathNotFound},       // a component of the path is a file, not a directory
    {ELOOP, kDosPathNotFound},         // the path loops through symbolic links: it leads nowhere
    {ENAMETOOLONG, kDosPathNotFound},  // a path DOS could not even name
    {EACCES, kDosAccessDenied},        // no execute or search permission
    {EPERM, kDosAccessDenied},         // the host forbids the start (a mount or security rule)
    {ETXTBSY, kDosAccessDenied},       // the file is open for writing: DOS's sharing refusal
    {EISDIR, kDosAccessDenied},        // a directory cannot be run
    {ENOMEM, kDosNotEnoughMemory},     // no memory for the new program
    {EAGAIN, kDosNotEnoughMemory},     // no room for a new process: the nearest is too little
    {E2BIG, kDosInvalidEnvironment},   // arguments and environment too large
    {ENOEXEC, kDosInvalidFormat},      // not a program file the host can run
    {EMFILE, kDosTooManyOpenFiles},    // the loader ran out of file descriptors
    {ENFILE, kDosTooManyOpenFiles},
};

}  // namespace

std::uint16_t dosErrorOfStartErrno(int error_number, bool directory_exists) {
  if (error_number == ENOENT) {
    // The file itself is missing, or a directory on its path is.
    return directory_exists ? kDosFileNotFound : kDosPathNotFound;
  }
  for (const StartError& row : kStartErrors) {
    if (row.error_number == error_number) {
      return row.dos_code;
    }
  }
  return kDosGeneralFailure;  // anything else
}

}  // namespace zanfly
