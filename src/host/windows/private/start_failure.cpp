// Windows' errors of a failed start, row by row with the errno each stands for.
#include "host/windows/private/start_failure.hpp"

#include <cerrno>

namespace zanfly {
namespace {

struct WindowsStartError {
  DWORD windows_error;
  int error_number;
};

constexpr WindowsStartError kWindowsStartErrors[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},  // the file, or (told apart later) its directory
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},  // a drive letter that names nothing
    {ERROR_BAD_NETPATH, ENOENT},    // a share that is not there
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_DIRECTORY, ENOTDIR},          // a file where a directory should be
    {ERROR_INVALID_NAME, ENAMETOOLONG},  // a name Windows cannot even look up
    {ERROR_BAD_PATHNAME, ENAMETOOLONG},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_ACCESS_DENIED, EACCES},      // no right to run it
    {740, EACCES},                      // ERROR_ELEVATION_REQUIRED: it asks for an administrator
    {ERROR_SHARING_VIOLATION, EACCES},  // open for writing elsewhere
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_COMMITMENT_LIMIT, ENOMEM},
    {ERROR_NO_SYSTEM_RESOURCES, EAGAIN},  // no room for a new process
    {ERROR_BAD_ENVIRONMENT, E2BIG},       // the environment block is refused
    {ERROR_BAD_EXE_FORMAT, ENOEXEC},      // not a program Windows can run
    {ERROR_EXE_MACHINE_TYPE_MISMATCH, ENOEXEC},
    {ERROR_BAD_FORMAT, ENOEXEC},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
};

}  // namespace

int errnoOfWindowsError(DWORD error) {
  for (const WindowsStartError& row : kWindowsStartErrors) {
    if (row.windows_error == error) {
      return row.error_number;
    }
  }
  return EIO;  // anything else: a general failure
}

}  // namespace zanfly
