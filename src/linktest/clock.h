#pragma once
// Time in the link test: nanoseconds of one monotonic clock, always passed in by the caller, so
// the engine is driven by a real clock in the program and by a hand-set one in tests.

#include <chrono>
#include <cstdint>
#include <limits>

namespace linktest {

using Nanos = std::int64_t;

inline constexpr Nanos kMillisecond = 1'000'000;
inline constexpr Nanos kSecond = 1'000'000'000;

// The monotonic clock the program and pellow-cli use: the probe's send time and every arrival
// time handed to the engine must come from it.
inline Nanos MonotonicNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The wall clock, nanoseconds since 1970 UTC: the clock of the kernel's receive times.
inline std::int64_t WallNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// What to add to a wall-clock time to put it on the monotonic clock. One monotonic reading is
// taken between two wall readings and set against their middle; a pause between the reads (the
// thread preempted) widens that bracket, so up to four are taken and the first one no wider than
// kNarrowBracket, or else the narrowest, wins. Two plain reads would put a pause of any length
// into the offset, and on loopback a round trip is shorter than many such pauses: an echo would
// seem to arrive before its probe left.
template <typename WallClock, typename MonotonicClock>
Nanos WallToMonotonicOffset(WallClock readWall, MonotonicClock readMonotonic) {
  constexpr Nanos kNarrowBracket = 2'000;
  constexpr int kTries = 4;
  Nanos offset = 0;
  Nanos narrowest = std::numeric_limits<Nanos>::max();
  for (int i = 0; i < kTries && narrowest > kNarrowBracket; ++i) {
    const std::int64_t before = readWall();
    const Nanos monotonic = readMonotonic();
    const std::int64_t after = readWall();
    const Nanos bracket = after - before;
    if (bracket >= 0 && bracket < narrowest) {
      narrowest = bracket;
      offset = monotonic - (before + bracket / 2);
    }
  }
  return offset;
}

// A wall-clock time of a moment ago (a datagram's kernel receive time) on the monotonic clock,
// never later than now.
inline Nanos MonotonicOfWall(std::int64_t wallNs) {
  const Nanos now = MonotonicNow();
  const Nanos monotonic = wallNs + WallToMonotonicOffset(WallNow, MonotonicNow);
  return monotonic < now ? monotonic : now;
}

}  // namespace linktest
