// The run loop's pacing: a snapshot is shown when its machine time is heard, the newest of
// those due, and at once when nothing is heard.
#include "app/frame_pacer.hpp"

#include <gtest/gtest.h>

namespace zanfly {
namespace {

AdapterSnapshot snapshotNumbered(std::uint64_t n) {
  AdapterSnapshot snapshot;
  snapshot.change_count = n;
  return snapshot;
}

TEST(FramePacer, ASnapshotIsDueWhenItsMachineTimeIsHeardAndOnlyTheNewestDueIsShown) {
  FramePacer pacer;
  pacer.push(1'000, snapshotNumbered(1));
  pacer.push(2'000, snapshotNumbered(2));
  pacer.push(3'000, snapshotNumbered(3));
  EXPECT_EQ(pacer.takeDue(MachineTime{999}), std::nullopt);
  EXPECT_EQ(pacer.untilNext(MachineTime{999}), MachineTime{1});
  const auto due = pacer.takeDue(MachineTime{2'500});
  ASSERT_TRUE(due);
  EXPECT_EQ(due->change_count, 2U) << "the first is passed over unseen";
  EXPECT_EQ(pacer.untilNext(MachineTime{2'500}), MachineTime{500});
  EXPECT_FALSE(pacer.empty());
  const auto last = pacer.takeDue(MachineTime{3'000});
  ASSERT_TRUE(last);
  EXPECT_EQ(last->change_count, 3U);
  EXPECT_TRUE(pacer.empty());
  EXPECT_EQ(pacer.untilNext(MachineTime{3'000}), std::nullopt);
}

TEST(FramePacer, WithNothingHeardEverySnapshotIsDueAtOnce) {
  FramePacer pacer;
  pacer.push(5'000, snapshotNumbered(7));
  pacer.push(9'000, snapshotNumbered(8));
  EXPECT_EQ(pacer.untilNext(std::nullopt), std::nullopt);
  const auto due = pacer.takeDue(std::nullopt);
  ASSERT_TRUE(due);
  EXPECT_EQ(due->change_count, 8U);
  EXPECT_TRUE(pacer.empty());
}

TEST(FramePacer, SnapshotsPassedOverOrGivenBackAreHandedOutAgainNewestFirstWithTheirStorage) {
  FramePacer pacer;
  EXPECT_EQ(pacer.spare().change_count, 0U) << "none given back: a new one";
  AdapterSnapshot shown = snapshotNumbered(1);
  shown.pixels.resize(1000);
  const std::uint8_t* storage = shown.pixels.data();
  pacer.push(1'000, snapshotNumbered(2));
  pacer.push(2'000, snapshotNumbered(3));
  pacer.push(3'000, snapshotNumbered(4));
  ASSERT_EQ(pacer.takeDue(MachineTime{2'000})->change_count, 3U);
  pacer.giveBack(std::move(shown));
  EXPECT_EQ(pacer.spare().change_count, 2U) << "the one passed over, newer than the one shown";
  const AdapterSnapshot again = pacer.spare();
  EXPECT_EQ(again.change_count, 1U);
  EXPECT_EQ(again.pixels.data(), storage) << "its pixels' storage kept";
  EXPECT_EQ(pacer.spare().change_count, 0U);
  EXPECT_EQ(pacer.takeDue(MachineTime{3'000})->change_count, 4U) << "the waiting one stays";
}

}  // namespace
}  // namespace zanfly
