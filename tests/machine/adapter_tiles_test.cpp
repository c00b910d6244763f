// The adapter's changed tiles: snapshots brought up to date tile by tile equal whole ones, the
// tiles told as changed hold every changed pixel and cell (and for one small edit, only its
// own), pictures kept tile by tile equal whole ones, and the changed runs and copies that look
// only at the changed tiles give what the whole picture's would.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "machine/cga_adapter.hpp"

namespace zanfly {
namespace {

// Everything a snapshot holds, one difference at a time; empty when they are the same.
std::string difference(const AdapterSnapshot& a, const AdapterSnapshot& b) {
  if (a.kind != b.kind || a.mode != b.mode || !(a.info == b.info)) {
    return "kind, mode or geometry";
  }
  if (a.cells != b.cells) {
    return "cells";
  }
  if (a.pixels != b.pixels) {
    return "pixels";
  }
  if (!(a.colors == b.colors)) {
    return "colours";
  }
  if (!(a.cursor == b.cursor) || !(a.cursor_shape == b.cursor_shape) ||
      a.cursor_hidden != b.cursor_hidden) {
    return "cursor";
  }
  if (a.change_count != b.change_count || a.adapter != b.adapter) {
    return "change count or adapter";
  }
  if (a.tile_changes != b.tile_changes || a.tile_row_changes != b.tile_row_changes) {
    return "tile changes";
  }
  return {};
}

using Random = std::mt19937;

int below(Random& random, int n) {
  return static_cast<int>(random() % static_cast<unsigned>(n));
}

// The kinds of change a program makes, each with random arguments; those that do not apply to
// the mode in force change nothing.
const std::vector<std::pair<std::string, std::function<void(CgaAdapter&, Random&)>>>& edits() {
  static const std::vector<std::pair<std::string, std::function<void(CgaAdapter&, Random&)>>>
      kEdits = {
          {"setPixel",
           [](CgaAdapter& adapter, Random& random) {
             CgaAdapter::Edit edit(adapter);
             for (int i = 0; i < 1 + below(random, 40); ++i) {
               edit.setPixel(below(random, 660) - 10, below(random, 210) - 5,
                             static_cast<std::uint8_t>(below(random, 4)));
             }
           }},
          {"fillPixels",
           [](CgaAdapter& adapter, Random& random) {
             CgaAdapter::Edit edit(adapter);
             const int left = below(random, 660) - 10;
             const int top = below(random, 210) - 5;
             edit.fillPixels(left, top, left + below(random, 60), top + below(random, 30),
                             static_cast<std::uint8_t>(below(random, 4)));
           }},
          {"drawGlyph",
           [](CgaAdapter& adapter, Random& random) {
             CgaAdapter::Edit edit(adapter);
             edit.drawGlyph(below(random, 27) - 1, below(random, 82) - 1,
                            static_cast<std::uint8_t>(below(random, 256)),
                            static_cast<std::uint8_t>(below(random, 4)));
           }},
          {"scrollRowsUp",
           [](CgaAdapter& adapter, Random& random) {
             CgaAdapter::Edit edit(adapter);
             const int top = below(random, 25);
             edit.scrollRowsUp(top, top + below(random, 25),
                               static_cast<std::uint8_t>(below(random, 256)));
           }},
          {"setMode",
           [](CgaAdapter& adapter, Random& random) {
             constexpr std::array<std::uint16_t, 6> kModes = {4, 5, 6, 6, 1, 3};
             adapter.setMode(kModes[static_cast<std::size_t>(below(random, 6))]);
           }},
          {"colours",
           [](CgaAdapter& adapter, Random& random) {
             switch (below(random, 4)) {
               case 0: adapter.setPalette(static_cast<std::uint8_t>(below(random, 2))); break;
               case 1:
                 adapter.setBackgroundColor(static_cast<std::uint8_t>(below(random, 16)));
                 break;
               case 2: adapter.setIntensity(below(random, 2) == 0); break;
               default: adapter.setBorder(static_cast<std::uint8_t>(below(random, 16))); break;
             }
           }},
          {"setCell",
           [](CgaAdapter& adapter, Random& random) {
             CgaAdapter::Edit edit(adapter);
             for (int i = 0; i < 1 + below(random, 10); ++i) {
               edit.setCell(below(random, 27) - 1, below(random, 82) - 1,
                            TextCell{static_cast<std::uint8_t>(below(random, 256)),
                                     static_cast<std::uint8_t>(below(random, 256))});
             }
           }},
          {"fillCells",
           [](CgaAdapter& adapter, Random& random) {
             CgaAdapter::Edit edit(adapter);
             edit.fillCells(TextCell{static_cast<std::uint8_t>(below(random, 256)),
                                     static_cast<std::uint8_t>(below(random, 256))});
           }},
          {"cursor",
           [](CgaAdapter& adapter, Random& random) {
             adapter.placeCursor(CellPosition{below(random, 26), below(random, 81)},
                                 CursorShape{static_cast<std::uint8_t>(below(random, 8)),
                                             static_cast<std::uint8_t>(below(random, 14))},
                                 below(random, 4) == 0);
           }},
      };
  return kEdits;
}

// A run of random edits of every kind (or of one kind, after a mode it applies to).
struct EditRun {
  std::string kind;  // empty: every kind
  std::uint16_t start_mode;
};

const std::vector<EditRun> kRuns = {
    {"", 4},
    {"", 3},
    {"setPixel", 6},
    {"fillPixels", 4},
    {"drawGlyph", 6},
    {"scrollRowsUp", 4},
    {"scrollRowsUp", 3},
    {"setMode", 6},
    {"colours", 4},
    {"setCell", 1},
    {"fillCells", 3},
    {"cursor", 3},
};

void editAtRandom(CgaAdapter& adapter, Random& random, const std::string& kind) {
  if (kind.empty()) {
    const auto& all = edits();
    all[static_cast<std::size_t>(below(random, static_cast<int>(all.size())))].second(adapter,
                                                                                      random);
    return;
  }
  for (const auto& [name, edit] : edits()) {
    if (name == kind) {
      edit(adapter, random);
    }
  }
}

TEST(AdapterTiles, SnapshotsBroughtUpToDateTileByTileEqualWholeSnapshots) {
  for (const EditRun& run : kRuns) {
    SCOPED_TRACE("edits: " + (run.kind.empty() ? std::string("every kind") : run.kind) +
                 ", from mode " + std::to_string(run.start_mode));
    Random random(23 + run.start_mode);
    CgaAdapter adapter(AdapterKind::Color, run.start_mode);
    CgaAdapter other(AdapterKind::Color, 6);
    // Kept snapshots of several ages: brought up to date after every edit, every third, every
    // seventh, and one that starts as another adapter's.
    std::array<AdapterSnapshot, 4> kept;
    kept[3] = other.snapshot();
    for (int step = 1; step <= 150; ++step) {
      editAtRandom(adapter, random, run.kind);
      for (std::size_t k = 0; k < kept.size(); ++k) {
        constexpr std::array<int, 4> kEvery = {1, 3, 7, 10};
        if (step % kEvery[k] == 0) {
          adapter.update(kept[k]);
          ASSERT_EQ(difference(kept[k], adapter.snapshot()), "")
              << "kept snapshot " << k << ", step " << step;
        }
      }
    }
  }
}

TEST(AdapterTiles, TheTilesToldAsChangedHoldEveryChangedPixelAndCell) {
  for (const EditRun& run : kRuns) {
    SCOPED_TRACE("edits: " + (run.kind.empty() ? std::string("every kind") : run.kind) +
                 ", from mode " + std::to_string(run.start_mode));
    Random random(7 + run.start_mode);
    CgaAdapter adapter(AdapterKind::Color, run.start_mode);
    for (int round = 0; round < 40; ++round) {
      const AdapterSnapshot before = adapter.snapshot();
      for (int i = below(random, 4); i >= 0; --i) {
        editAtRandom(adapter, random, run.kind);
      }
      const AdapterSnapshot now = adapter.snapshot();
      ChangedTiles tiles;
      now.changedTilesSince(before.adapter, before.change_count, tiles);
      ASSERT_EQ(tiles.rows(), now.info.rows);
      ASSERT_EQ(tiles.columns(), now.info.columns);
      if (before.mode != now.mode) {
        continue;  // another grid: every tile changed with the switch
      }
      for (int y = 0; y < now.info.pixel_height; ++y) {
        for (int x = 0; x < now.info.pixel_width; ++x) {
          const std::size_t at = static_cast<std::size_t>(y * now.info.pixel_width + x);
          if (before.pixels[at] != now.pixels[at]) {
            ASSERT_TRUE(tiles.marked(y / 8, x / 8))
                << "pixel " << x << "," << y << " changed outside the tiles told, round " << round;
          }
        }
      }
      for (std::size_t at = 0; at < now.cells.size(); ++at) {
        if (!(before.cells[at] == now.cells[at])) {
          const int row = static_cast<int>(at) / now.info.columns;
          const int column = static_cast<int>(at) % now.info.columns;
          ASSERT_TRUE(tiles.marked(row, column))
              << "cell " << row << "," << column << " changed outside the tiles told";
        }
      }
    }
  }
}

int markedCount(const ChangedTiles& tiles) {
  int count = 0;
  for (int row = 0; row < tiles.rows(); ++row) {
    for (int column = 0; column < tiles.columns(); ++column) {
      count += tiles.marked(row, column) ? 1 : 0;
    }
  }
  return count;
}

TEST(AdapterTiles, AnEditTellsOnlyItsOwnTilesAndAnythingUnrelatedTellsAll) {
  CgaAdapter adapter(AdapterKind::Color, 6);
  AdapterSnapshot kept = adapter.snapshot();
  ChangedTiles tiles;
  struct Case {
    const char* what;
    std::function<void()> edit;
    std::vector<std::pair<int, int>> tiles;  // (row, column) of every tile told
  };
  const std::vector<Case> cases = {
      {"one pixel", [&] { CgaAdapter::Edit(adapter).setPixel(17, 9, 1); }, {{1, 2}}},
      {"a box over four tiles",
       [&] { CgaAdapter::Edit(adapter).fillPixels(7, 15, 8, 16, 1); },
       {{1, 0}, {1, 1}, {2, 0}, {2, 1}}},
      {"a glyph", [&] { CgaAdapter::Edit(adapter).drawGlyph(24, 79, 'A', 1); }, {{24, 79}}},
      {"the screen cleared and drawn again as it was, as the alarm's passes draw it",
       [&] {
         adapter.setMode(6);
         CgaAdapter::Edit edit(adapter);
         edit.setPixel(17, 9, 1);
         edit.fillPixels(7, 15, 8, 16, 1);
         edit.drawGlyph(24, 79, 'A', 1);
       },
       {}},
      {"a pixel set and set back by two edits",
       [&] {
         CgaAdapter::Edit(adapter).setPixel(300, 100, 1);
         CgaAdapter::Edit(adapter).setPixel(300, 100, 0);
       },
       {}},
      {"the screen cleared",
       [&] { adapter.setMode(6); },
       {{1, 2}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {24, 79}}},
      {"the palette, the border, the cursor",
       [&] {
         adapter.setPalette(0);
         adapter.setBorder(4);
         adapter.setCursorPosition({3, 3});
       },
       {}},
      {"an edit that changed nothing", [&] { CgaAdapter::Edit(adapter).setPixel(-1, 0, 1); }, {}},
  };
  for (const Case& c : cases) {
    c.edit();
    const AdapterSnapshot now = adapter.snapshot();
    now.changedTilesSince(kept.adapter, kept.change_count, tiles);
    EXPECT_FALSE(tiles.all()) << c.what;
    EXPECT_EQ(markedCount(tiles), static_cast<int>(c.tiles.size())) << c.what;
    EXPECT_EQ(tiles.any(), !c.tiles.empty()) << c.what;
    for (const auto& [row, column] : c.tiles) {
      EXPECT_TRUE(tiles.marked(row, column)) << c.what << ": tile " << row << "," << column;
    }
    adapter.update(kept);
  }
  // Tiles told against another adapter's snapshot, a newer one, or one made by hand: all.
  const CgaAdapter other(AdapterKind::Color, 6);
  const AdapterSnapshot now = adapter.snapshot();
  const AdapterSnapshot by_hand;
  for (const auto& [adapter_id, since] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {other.snapshot().adapter, 0}, {now.adapter, now.change_count + 1}, {0, 0}}) {
    now.changedTilesSince(adapter_id, since, tiles);
    EXPECT_TRUE(tiles.all());
  }
  by_hand.changedTilesSince(0, 0, tiles);
  EXPECT_TRUE(tiles.all());
}

TEST(AdapterTiles, PicturesKeptTileByTileEqualWholePicturesCursorIncluded) {
  for (const EditRun& run : kRuns) {
    SCOPED_TRACE("edits: " + (run.kind.empty() ? std::string("every kind") : run.kind) +
                 ", from mode " + std::to_string(run.start_mode));
    for (const AdapterKind kind : {AdapterKind::Color, AdapterKind::Monochrome}) {
      if (kind == AdapterKind::Monochrome && run.start_mode != 3) {
        continue;
      }
      Random random(11 + run.start_mode);
      CgaAdapter adapter(kind, kind == AdapterKind::Monochrome ? 7 : run.start_mode);
      KeptPicture kept;
      IndexedPicture before;
      for (int step = 0; step < 120; ++step) {
        editAtRandom(adapter, random, run.kind);
        if (step % 2 != 0) {
          continue;
        }
        const bool show_cursor = below(random, 3) != 0;
        const AdapterSnapshot snapshot = adapter.snapshot();
        kept.update(snapshot, show_cursor);
        const IndexedPicture whole = snapshot.picture(show_cursor);
        ASSERT_EQ(kept.picture(), whole) << "step " << step;
        // Every pixel that differs from the picture before lies in a tile told.
        if (before.width == whole.width && before.height == whole.height) {
          for (int y = 0; y < whole.height; ++y) {
            for (int x = 0; x < whole.width; ++x) {
              const std::size_t at = static_cast<std::size_t>(y * whole.width + x);
              if (before.indices[at] != whole.indices[at]) {
                ASSERT_TRUE(kept.changed().marked(y / 8, x / 8))
                    << "pixel " << x << "," << y << ", step " << step;
              }
            }
          }
        }
        before = whole;
      }
    }
  }
}

// A picture of `width` x 40 with `changes` random pixels changed, and the tiles holding them
// marked, with as many other tiles marked that hold none.
struct ChangedPicture {
  IndexedPicture before;
  IndexedPicture now;
  ChangedTiles tiles;
};

ChangedPicture changedPicture(Random& random, int width, int changes) {
  ChangedPicture made;
  made.before.width = width;
  made.before.height = 40;
  made.before.palette = {0, 3, 5, 15};
  made.before.indices.resize(static_cast<std::size_t>(width) * 40);
  for (std::uint8_t& index : made.before.indices) {
    index = static_cast<std::uint8_t>(below(random, 4));
  }
  made.now = made.before;
  const int columns = (width + 7) / 8;
  made.tiles.clear(5, columns);
  for (int i = 0; i < changes; ++i) {
    const int x = below(random, width);
    const int y = below(random, 40);
    std::uint8_t& index = made.now.indices[static_cast<std::size_t>(y * width + x)];
    index = static_cast<std::uint8_t>((index + 1 + below(random, 3)) % 4);
    made.tiles.mark(y / 8, x / 8);
    made.tiles.mark(below(random, 5), below(random, columns));  // one that holds nothing
  }
  return made;
}

TEST(AdapterTiles, ChangedRunsBoxesAndCopiesOfTheToldTilesEqualThoseOfTheWholePicture) {
  Random random(5);
  for (const int width : {640, 320, 13}) {
    for (int round = 0; round < 30; ++round) {
      const int join = 1 + below(random, 20);
      const ChangedPicture made = changedPicture(random, width, below(random, 60));
      std::vector<PixelSpan> whole;
      std::vector<PixelSpan> told;
      changedSpans(made.before, made.now, join, whole);
      changedSpans(made.before, made.now, made.tiles, join, told);
      ASSERT_EQ(told, whole) << "width " << width << ", join " << join << ", round " << round;
      for (const int grid : {1, 8}) {
        ASSERT_EQ(changedBox(made.before, made.now, grid, grid, made.tiles),
                  changedBox(made.before, made.now, grid, grid))
            << "width " << width << ", grid " << grid << ", round " << round;
      }
      IndexedPicture copy = made.before;
      copy.palette = {1, 2};
      copyChangedTiles(made.now, made.tiles, copy);
      ASSERT_EQ(copy, made.now) << "width " << width << ", round " << round;
    }
  }
}

}  // namespace
}  // namespace zanfly
