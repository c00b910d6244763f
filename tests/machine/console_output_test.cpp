// The console's pace on virtual time: what the 4.77 MHz PC with a colour adapter took for each
// teletype step in each mode, a listing taking the sum of its steps, and the pictures a refresh
// sees the same however the output came in pieces.
#include "machine/console_output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/teletype_costs.hpp"

namespace zanfly {
namespace {

struct ModeFigures {
  AdapterMode mode;
  TeletypeCosts costs;
};

// The figures of docs/console-timing.md, in counts of 1/1,193,182 s.
TEST(TeletypeCosts, EachModeTakesTheDerivedTimePerGlyphControlAndScroll) {
  const std::vector<ModeFigures> figures = {
      {0, {560, 444, 12306}},  {1, {560, 444, 12306}},   {2, {593, 444, 34098}},
      {3, {593, 444, 34098}},  {4, {1054, 404, 115107}}, {5, {1054, 404, 115107}},
      {6, {614, 404, 115107}}, {7, {593, 444, 34098}},
  };
  for (const ModeFigures& f : figures) {
    EXPECT_EQ(teletypeCosts(*adapterModeInfo(f.mode)), f.costs) << "mode " << f.mode;
  }
}

// A ten-entry listing as the bundled interpreter writes it, DOS line ends included.
std::vector<std::string> tenEntryListing() {
  std::vector<std::string> lines = {" Volume in drive C has no label", " Directory of C:\\", ""};
  for (int i = 0; i < 10; ++i) {
    lines.push_back("FILE" + std::to_string(i) + "    TXT         3 12-25-26  11:02p");
  }
  lines.push_back("  10 File(s)  30 bytes");
  lines.push_back("  41943040 bytes free");
  return lines;
}

struct ListingCase {
  AdapterMode mode;
  int start_row;  // the cursor's row (from 0) when the listing starts, column 0
};

TEST(ConsoleOutput, AListingTakesTheSumOfItsGlyphsLineEndsAndScrolls) {
  const std::vector<std::string> listing = tenEntryListing();
  std::string bytes;
  MachineTime glyphs = 0;
  for (const std::string& line : listing) {
    bytes += line + "\r\n";
    glyphs += line.size();
  }
  const auto lines = static_cast<MachineTime>(listing.size());
  // From row 17 (18 counted from 1, where the reveal leaves the cursor) each line feed from the
  // last row scrolls.
  for (const ListingCase c : {ListingCase{4, 17}, ListingCase{3, 17}, ListingCase{4, 0}}) {
    VirtualClock clock;
    CgaAdapter adapter;
    adapter.setMode(c.mode);
    adapter.setCursorPosition({c.start_row, 0});
    ConsoleOutput console(adapter, clock);
    console.write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    console.finish();
    const TeletypeCosts costs = teletypeCosts(*adapterModeInfo(c.mode));
    const MachineTime end_row = static_cast<MachineTime>(c.start_row) + lines;
    const MachineTime scrolls = end_row > 24 ? end_row - 24 : 0;
    EXPECT_EQ(clock.now(), glyphs * costs.glyph_counts + 2 * lines * costs.control_counts +
                               scrolls * costs.scroll_counts)
        << "mode " << c.mode << " from row " << c.start_row;
    EXPECT_EQ(console.busyUntil(), clock.now());
  }
}

// What each refresh sees of a listing written whole, and in pieces of `piece` bytes.
std::vector<std::vector<std::uint8_t>> picturesAtRefreshes(const std::string& bytes,
                                                           std::size_t piece) {
  VirtualClock clock;
  CgaAdapter adapter;
  adapter.setMode(4);
  adapter.setCursorPosition({18, 0});
  std::vector<std::vector<std::uint8_t>> seen;
  clock.scheduler().scheduleEvery(kDisplayRefreshCounts, kDisplayRefreshCounts,
                                  [&](MachineTime) { seen.push_back(adapter.snapshot().pixels); });
  ConsoleOutput console(adapter, clock);
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::string part = bytes.substr(at, piece);
    console.write(std::span(reinterpret_cast<const std::uint8_t*>(part.data()), part.size()));
  }
  console.finish();
  return seen;
}

TEST(ConsoleOutput, RefreshesSeeTheSamePicturesHoweverTheOutputCameInPieces) {
  std::string bytes;
  for (const std::string& line : tenEntryListing()) {
    bytes += line + "\r\n";
  }
  const auto whole = picturesAtRefreshes(bytes, bytes.size());
  // The listing grows over many refreshes, not all at once.
  ASSERT_GT(whole.size(), 20U);
  EXPECT_NE(whole[whole.size() / 2], whole.back());
  EXPECT_NE(whole.front(), whole[whole.size() / 2]);
  for (const std::size_t piece : {1U, 7U, 100U}) {
    EXPECT_EQ(picturesAtRefreshes(bytes, piece), whole) << "pieces of " << piece;
  }
}

TEST(ConsoleOutput, AConsoleIdleForAWhileStartsItsNextWorkAtOnce) {
  VirtualClock clock;
  CgaAdapter adapter;
  ConsoleOutput console(adapter, clock);
  const std::uint8_t a = 'a';
  console.write(std::span(&a, 1));
  clock.waitUntil(100'000);  // nothing written meanwhile
  console.write(std::span(&a, 1));
  // The second glyph's work starts when it comes, not when the first one's ended.
  EXPECT_EQ(console.busyUntil(), 100'000 + teletypeCosts(adapter.modeInfo()).glyph_counts);
  EXPECT_EQ(clock.now(), 100'000U) << "work less than a pace step ahead is not waited for";
}

}  // namespace
}  // namespace zanfly
