// The C: drive of the web edition: a small tree of files of the period, held in the page's
// memory (the in-memory file system that the WebAssembly runtime gives every page), so that the
// bundled interpreter's own code lists and walks it as it does a host directory natively.
#pragma once

#include <string>
#include <string_view>

#include "machine/dos_drives.hpp"

namespace zanfly {

// Where the tree lives in the page's file system, and the interpreter's file in it (the one
// file of the drive that runs: the program loader starts the bundled interpreter for it).
inline constexpr std::string_view kMemoryDriveRoot = "/C";
inline constexpr std::string_view kInterpreterDosPath = "C:\\COMMAND.COM";

// Creates the tree under kMemoryDriveRoot (once per page; later calls find it made) and
// returns a drive table with C: mapped to it and C:'s current directory at C:\WORK. Throws
// std::runtime_error naming the path when the page's file system refuses a file.
DriveTable makeMemoryDrive();

}  // namespace zanfly
