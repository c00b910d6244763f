// The changed runs of a picture: every changed pixel in a run, every run starting and ending on
// one, and runs of a row kept apart only by a gap of at least the join.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "machine/indexed_picture.hpp"

namespace zanfly {
namespace {

IndexedPicture blank(int width, int height) {
  IndexedPicture picture;
  picture.width = width;
  picture.height = height;
  picture.palette = {kCgaBlack, 15};
  picture.indices.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  return picture;
}

std::uint8_t& at(IndexedPicture& picture, int x, int y) {
  return picture.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                         static_cast<std::size_t>(x)];
}

TEST(ChangedSpans, ARingsTwoArcsAreTwoRunsAndAGapBelowTheJoinIsBridged) {
  const IndexedPicture before = blank(640, 200);
  IndexedPicture now = before;
  at(now, 3, 5) = 1;  // the left arc: two pixels with a gap of 3 between them
  at(now, 7, 5) = 1;
  at(now, 600, 5) = 1;    // the right arc, far away
  at(now, 639, 199) = 1;  // the last pixel, behind the last whole word
  std::vector<PixelSpan> spans;
  changedSpans(before, now, 8, spans);
  EXPECT_EQ(spans, (std::vector<PixelSpan>{{5, 3, 5}, {5, 600, 1}, {199, 639, 1}}));
  changedSpans(before, now, 3, spans);  // a gap of 3 is no longer below the join
  EXPECT_EQ(spans, (std::vector<PixelSpan>{{5, 3, 1}, {5, 7, 1}, {5, 600, 1}, {199, 639, 1}}));
  changedSpans(now, now, 8, spans);
  EXPECT_TRUE(spans.empty());
}

TEST(ChangedSpans, RandomChangesAreCoveredExactlyForOddWidthsToo) {
  std::mt19937 random(23);
  for (const int width : {320, 640, 13, 1}) {
    for (int round = 0; round < 20; ++round) {
      const IndexedPicture before = blank(width, 7);
      IndexedPicture now = before;
      const int changes = static_cast<int>(random() % 40);
      for (int i = 0; i < changes; ++i) {
        at(now, static_cast<int>(random() % static_cast<unsigned>(width)),
           static_cast<int>(random() % 7)) = 1;
      }
      const int join = 1 + static_cast<int>(random() % 10);
      std::vector<PixelSpan> spans;
      changedSpans(before, now, join, spans);
      IndexedPicture covered = blank(width, 7);
      for (std::size_t i = 0; i < spans.size(); ++i) {
        const PixelSpan& span = spans[i];
        ASSERT_GT(span.width, 0);
        EXPECT_NE(at(now, span.x, span.y), 0) << "a run starts on a changed pixel";
        EXPECT_NE(at(now, span.x + span.width - 1, span.y), 0) << "and ends on one";
        if (i > 0 && spans[i - 1].y == span.y) {
          EXPECT_GE(span.x - (spans[i - 1].x + spans[i - 1].width), join);
        } else if (i > 0) {
          EXPECT_GT(span.y, spans[i - 1].y) << "rows from the top";
        }
        for (int x = span.x; x < span.x + span.width; ++x) {
          at(covered, x, span.y) = 1;
        }
      }
      for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < width; ++x) {
          if (at(now, x, y) != 0) {
            EXPECT_NE(at(covered, x, y), 0) << "changed pixel " << x << "," << y << " in no run";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace zanfly
