// The DIR listing's text: every line within the 40-column screen, whatever the sizes and the
// depth of the directory.
#include "command/dir_listing.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zanfly {
namespace {

TEST(DirListing, EntryLinesTakeThirtyNineColumns) {
  ListingEntry file{ShortName{"README", "TXT"}, false, 1234, DosTimestamp{2024, 3, 5, 14, 7}};
  ListingEntry dir{ShortName{"WORK", ""}, true, 0, DosTimestamp{1999, 12, 31, 0, 59}};
  EXPECT_EQ(formatListingEntry(file), "README   TXT      1234 03-05-24   2:07p");
  EXPECT_EQ(formatListingEntry(dir), "WORK         <DIR>     12-31-99  12:59a");
  EXPECT_EQ(formatListingEntry(file).size(), kListingColumns);
  EXPECT_EQ(formatListingEntry(dir).size(), kListingColumns);
}

TEST(DirListing, LargeNumbersAreShortenedToFit) {
  EXPECT_EQ(compactNumber(99'999'999, 8), "99999999");
  EXPECT_EQ(compactNumber(100'000'000, 8), "97656K");
  EXPECT_EQ(compactNumber(UINT64_MAX, 8), "16383P");
  EXPECT_EQ(compactNumber(UINT64_MAX, 3), "15E");
  ListingEntry huge{ShortName{"DISK", "IMG"}, false, UINT64_MAX, DosTimestamp{}};
  EXPECT_EQ(formatListingEntry(huge).size(), kListingColumns);
}

TEST(DirListing, EveryLineFitsFortyColumnsForDeepPathsAndHugeTotals) {
  DirectoryListing listing;
  listing.short_path = {"LONGFI~1", "LONGFI~2", "ABCDEFGH.IJK", "MNOPQRST.UVW", "XYZ"};
  listing.free_bytes = UINT64_MAX;
  for (int i = 0; i < 3; ++i) {
    listing.entries.push_back({ShortName{"BIG", ""}, false, UINT64_MAX / 4, DosTimestamp{}});
  }
  std::vector<std::string> lines = formatDirectoryListing(listing);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], " Volume in drive C has no label");
  EXPECT_EQ(lines[1], " Directory of C:\\...\\MNOPQRST.UVW\\XYZ");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[6], "  3 File(s)  13835058055282163709 bytes");
  EXPECT_EQ(lines[7], "  18446744073709551615 bytes free");
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 40u) << line;
  }
}

TEST(DirListing, ShallowPathIsShownWhole) {
  EXPECT_EQ(formatListingHeader('D', {"WORK", "MAIN"})[1], " Directory of D:\\WORK\\MAIN");
  EXPECT_EQ(formatListingHeader('C', {})[1], " Directory of C:\\");
}

}  // namespace
}  // namespace zanfly
