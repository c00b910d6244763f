// The C: drive of the web edition: a small tree of files of the period, held in the page's
// memory. The page's module has no file system of the runtime's; its directory functions
// (private/memory_files.cpp) serve this tree, so that the bundled interpreter's own code lists
// and walks it as it does a host directory natively.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos_drives.hpp"

namespace zanfly {

// Where the tree lives in the page's paths, and the interpreter's file in it (the one file of
// the drive that runs: the program loader starts the bundled interpreter for it).
inline constexpr std::string_view kMemoryDriveRoot = "/C";
inline constexpr std::string_view kInterpreterDosPath = "C:\\COMMAND.COM";

// One file or folder of the tree.
struct MemoryNode {
  std::string path;  // absolute: "/C", "/C/DOS", "/C/COMMAND.COM"
  bool is_directory = false;
  std::uint64_t size_bytes = 0;
  std::time_t modified_s = 0;  // the date as the page's local time shows it
};

// Every node of the tree, folders before what they hold, each folder's children in the order
// of their names. Made once; any later call returns the same.
const std::vector<MemoryNode>& memoryDriveNodes();

// A drive table with C: mapped to the tree and C:'s current directory at C:\WORK.
DriveTable makeMemoryDrive();

}  // namespace zanfly
