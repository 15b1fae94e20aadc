#pragma once
// Time in the link test: nanoseconds of one monotonic clock, always passed in by the caller, so
// the engine is driven by a real clock in the program and by a hand-set one in tests.

#include <chrono>
#include <cstdint>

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

}  // namespace linktest
