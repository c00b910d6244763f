// The text of a DIR listing, made to fit the 40-column screen: a volume line, the directory
// line, a blank line, one 39-column line per entry, the file count with their bytes and the
// bytes free. Pure formatting; the host side gathers the entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command/dos_names.hpp"

namespace zanfly {

// A local date and time as a DIR line shows it.
struct DosTimestamp {
  int year = 1980;
  int month = 1;   // 1 to 12
  int day = 1;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
};

struct ListingEntry {
  ShortName name;
  bool is_directory = false;
  std::uint64_t size_bytes = 0;
  DosTimestamp modified;
};

struct DirectoryListing {
  char drive = 'C';
  std::vector<std::string> short_path;  // the directory's components as DOS names
  std::vector<ListingEntry> entries;    // in the order shown ("." and ".." first)
  std::uint64_t free_bytes = 0;
};

// The widest line of a listing, one column short of the screen so that no line wraps.
inline constexpr std::size_t kListingColumns = 39;

// "C:\" or "C:\WORK\MAIN".
std::string dosPathText(char drive, const std::vector<std::string>& short_path);

// `value` in decimal in at most `width` columns: as it stands when it fits, else in whole
// K, M, G or T (units of 1024) with the unit's letter.
std::string compactNumber(std::uint64_t value, std::size_t width);

// One line per entry: "NAME     EXT  <DIR>     MM-DD-YY  hh:mma" or the size right-aligned.
std::string formatListingEntry(const ListingEntry& entry);

// The header lines: " Volume in drive C has no label", " Directory of C:\...", "".
std::vector<std::string> formatListingHeader(char drive, const std::vector<std::string>& path);

// The whole listing, lines without their line ends. Files are counted without directories.
std::vector<std::string> formatDirectoryListing(const DirectoryListing& listing);

}  // namespace zanfly
