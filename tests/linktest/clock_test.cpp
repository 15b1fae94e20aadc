#include "linktest/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace linktest {
namespace {

// Hand-set clocks: the wall clock answers from a list, the monotonic one is always 1,000 ns
// ahead of the wall clock's last answer, so the true offset is 1,000 minus the wall clock's
// readings' base.
struct ScriptedClocks {
  std::vector<std::int64_t> walls;
  std::size_t next = 0;
  std::int64_t last = 0;
  int monotonicReads = 0;

  std::int64_t Wall() { return last = walls.at(next++); }
  Nanos Monotonic() {
    ++monotonicReads;
    return last + 1'000;
  }
};

Nanos OffsetOf(ScriptedClocks& clocks) {
  return WallToMonotonicOffset([&] { return clocks.Wall(); }, [&] { return clocks.Monotonic(); });
}

TEST(WallToMonotonicOffsetTest, APauseBetweenTheReadsIsPassedOverForANarrowBracket) {
  // First bracket: a 5 ms pause after the monotonic read. Second: 100 ns wide.
  ScriptedClocks clocks{{1'000'000, 6'000'000, 9'000'000, 9'000'100}};
  EXPECT_EQ(OffsetOf(clocks), 1'000 - 50);
  EXPECT_EQ(clocks.monotonicReads, 2);
}

TEST(WallToMonotonicOffsetTest, WhenEveryBracketIsWideTheNarrowestWins) {
  ScriptedClocks clocks{{0, 90'000, 100'000, 130'000, 200'000, 280'000, 300'000, 340'000}};
  EXPECT_EQ(OffsetOf(clocks), 1'000 - 15'000);
  EXPECT_EQ(clocks.monotonicReads, 4);
}

TEST(WallToMonotonicOffsetTest, AWallClockSetBackDuringTheReadsIsNotABracket) {
  ScriptedClocks clocks{{5'000'000, 1'000'000, 2'000'000, 2'000'010}};
  EXPECT_EQ(OffsetOf(clocks), 1'000 - 5);
}

TEST(MonotonicOfWallTest, AWallReadingJustTakenFallsBetweenTheMonotonicReadingsAroundIt) {
  for (int i = 0; i < 1'000; ++i) {
    const Nanos before = MonotonicNow();
    const std::int64_t wall = WallNow();
    const Nanos after = MonotonicNow();
    const Nanos monotonic = MonotonicOfWall(wall);
    // A bracket may be as wide as kNarrowBracket; its middle is off by at most half of it.
    ASSERT_GE(monotonic, before - 1'000) << "reading " << i;
    ASSERT_LE(monotonic, after + 1'000) << "reading " << i;
  }
}

}  // namespace
}  // namespace linktest
