// DIR listing text: entry lines, the header with a shortened path, the totals.
#include "command/dir_listing.hpp"

#include <array>
#include <cstdio>

namespace zanfly {
namespace {

constexpr std::size_t kScreenColumns = 40;
constexpr std::size_t kSizeColumns = 9;  // after the extension and one space

std::string twoDigits(int value) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%02d", value % 100);
  return text.data();
}

std::string formatTimestamp(const DosTimestamp& when) {
  int hour12 = when.hour % 12 == 0 ? 12 : when.hour % 12;
  std::string hour = std::to_string(hour12);
  if (hour.size() < 2) {
    hour.insert(hour.begin(), ' ');
  }
  return twoDigits(when.month) + "-" + twoDigits(when.day) + "-" + twoDigits(when.year) + "  " +
         hour + ":" + twoDigits(when.minute) + (when.hour < 12 ? "a" : "p");
}

std::string rightAligned(std::string text, std::size_t width) {
  if (text.size() < width) {
    text.insert(0, width - text.size(), ' ');
  }
  return text;
}

}  // namespace

std::string dosPathText(char drive, const std::vector<std::string>& short_path) {
  std::string text{drive, ':', '\\'};
  for (std::size_t i = 0; i < short_path.size(); ++i) {
    text += (i == 0 ? "" : "\\") + short_path[i];
  }
  return text;
}

std::string compactNumber(std::uint64_t value, std::size_t width) {
  std::string text = std::to_string(value);
  constexpr std::string_view kUnits = "KMGTPE";
  for (char unit : kUnits) {
    if (text.size() <= width) {
      break;
    }
    value /= 1024;
    text = std::to_string(value) + unit;
  }
  return text;
}

std::string formatListingEntry(const ListingEntry& entry) {
  std::string size =
      entry.is_directory
          ? "<DIR>    "
          : rightAligned(compactNumber(entry.size_bytes, kSizeColumns - 1), kSizeColumns);
  return entry.name.padded() + " " + size + " " + formatTimestamp(entry.modified);
}

std::vector<std::string> formatListingHeader(char drive, const std::vector<std::string>& path) {
  const std::string lead = " Directory of ";
  std::string line = lead + dosPathText(drive, path);
  // A deep path keeps its last components behind "C:\...\" so that the line fits.
  for (std::size_t skip = 1; line.size() > kScreenColumns && skip < path.size(); ++skip) {
    std::vector<std::string> tail(path.begin() + static_cast<std::ptrdiff_t>(skip), path.end());
    line = lead + std::string{drive, ':', '\\'} + "...\\" + dosPathText(drive, tail).substr(3);
  }
  if (line.size() > kScreenColumns) {
    line.resize(kScreenColumns);
  }
  return {std::string(" Volume in drive ") + drive + " has no label", line, ""};
}

std::vector<std::string> formatDirectoryListing(const DirectoryListing& listing) {
  std::vector<std::string> lines = formatListingHeader(listing.drive, listing.short_path);
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  for (const ListingEntry& entry : listing.entries) {
    lines.push_back(formatListingEntry(entry));
    if (!entry.is_directory) {
      ++files;
      bytes += entry.size_bytes;
    }
  }
  std::string count = "  " + std::to_string(files) + " File(s)  ";
  std::size_t room = kScreenColumns - count.size() - std::string_view(" bytes").size();
  lines.push_back(count + compactNumber(bytes, room) + " bytes");
  lines.push_back("  " + compactNumber(listing.free_bytes, 20) + " bytes free");
  return lines;
}

}  // namespace zanfly
