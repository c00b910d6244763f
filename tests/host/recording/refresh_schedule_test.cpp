// The recording's looks when it looks only at changes, on virtual time: each on the refresh
// grid, at the first refresh after what asked for it, the earliest asked for winning, none
// while nothing is wanted, and none after stop.
#include "host/recording/private/refresh_schedule.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zanfly::recording {
namespace {

constexpr MachineTime kR = kDisplayRefreshCounts;

// A schedule whose looks are kept, each wanting what `wants` gives for its due time.
struct Watched {
  VirtualClock clock;
  std::vector<MachineTime> looks;
  std::function<std::optional<MachineTime>(MachineTime)> wants = [](MachineTime) {
    return std::nullopt;
  };
  RefreshSchedule schedule{clock, [this](MachineTime due) {
                             looks.push_back(due);
                             return wants(due);
                           }};
  // Machine time moves on to `t` as a program's work does (an event keeps it going).
  void runTo(MachineTime t) { clock.waitUntil(t); }
};

TEST(RefreshSchedule, AChangeIsLookedAtTheFirstRefreshAfterIt) {
  struct Case {
    const char* what;
    MachineTime change_at;
    MachineTime look_at;
  };
  const Case cases[] = {
      {"between refreshes", 3 * kR + 100, 4 * kR},
      {"just before a refresh", 4 * kR - 1, 4 * kR},
      {"at a refresh already looked at by the clock", 5 * kR, 6 * kR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Watched w;
    w.schedule.start();
    w.runTo(c.change_at);
    w.schedule.lookAfterChange();
    w.runTo(c.look_at + 10 * kR);
    EXPECT_EQ(w.looks, (std::vector<MachineTime>{0, c.look_at}));
    w.schedule.stop();
  }
}

TEST(RefreshSchedule, NothingWantedMeansNoLookForAnHour) {
  Watched w;
  w.schedule.start();
  w.runTo(RefreshSchedule::kParkedCounts - kR);
  EXPECT_EQ(w.looks, (std::vector<MachineTime>{0}));
  EXPECT_EQ(w.schedule.looks(), 1U);
  w.schedule.stop();
}

// A look answers for every later one asked for before it: what it still wants, it says.
TEST(RefreshSchedule, TheEarliestLookAskedForWinsAndAnswersForTheLaterOnes) {
  Watched w;
  w.wants = [](MachineTime due) -> std::optional<MachineTime> {
    if (due == 0) {
      return kTimerInputHz;  // a flush a second on
    }
    return std::nullopt;
  };
  w.schedule.start();
  w.runTo(kR / 2);
  w.schedule.lookBy(10 * kR + 1);  // sooner than the flush: the refresh at or after it
  w.runTo(20 * kR + 5);
  w.schedule.lookAfterChange();  // the next refresh
  w.schedule.lookBy(30 * kR);    // later than one already asked for
  w.runTo(2 * kTimerInputHz);
  EXPECT_EQ(w.looks, (std::vector<MachineTime>{0, 11 * kR, 21 * kR}));
  w.schedule.stop();
}

TEST(RefreshSchedule, ALookWantedFromInsideALookComesAtTheNextRefreshAtTheEarliest) {
  Watched w;
  int left = 3;
  w.wants = [&left, &w](MachineTime due) -> std::optional<MachineTime> {
    if (left-- > 0) {
      w.schedule.lookAfterChange();  // as the adapter's listener does during a look
      return due;                    // and the picture changed after the look
    }
    return std::nullopt;
  };
  w.schedule.start();
  w.runTo(20 * kR);
  EXPECT_EQ(w.looks, (std::vector<MachineTime>{0, kR, 2 * kR, 3 * kR}));
  w.schedule.stop();
}

TEST(RefreshSchedule, AfterStopNoLookRunsAndNoneIsArmed) {
  Watched w;
  w.schedule.start();
  w.runTo(kR);
  w.schedule.stop();
  w.schedule.lookAfterChange();
  w.schedule.lookBy(5 * kR);
  w.runTo(20 * kR);
  EXPECT_EQ(w.looks, (std::vector<MachineTime>{0}));
  EXPECT_FALSE(w.clock.scheduler().nextDue().has_value());
}

}  // namespace
}  // namespace zanfly::recording
