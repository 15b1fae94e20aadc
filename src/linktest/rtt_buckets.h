#pragma once
// Round trips counted against fixed 1-2-5 bounds from 0.05 ms to 5 s, as a cumulative histogram
// reads them: the count at a bound is every round trip at or below it ("le"), and one count more
// holds them all. The bounds never change between runs, targets or versions, so the counts of
// several runs or targets add up, and they are the buckets a metrics exporter publishes.

#include <array>
#include <cstddef>
#include <cstdint>

#include "linktest/clock.h"

namespace linktest {

// The upper bounds, in nanoseconds so that a round trip on a bound counts in its bucket exactly.
inline constexpr std::array<Nanos, 16> kRttBucketBoundsNs = {
    50'000,      100'000,      200'000,      500'000,     1'000'000,   2'000'000,
    5'000'000,   10'000'000,   20'000'000,   50'000'000,  100'000'000, 200'000'000,
    500'000'000, 1000'000'000, 2000'000'000, 5000'000'000};

// The same bounds as the results name them: "0.05", "0.1", ... "5000" (ms).
const char* RttBucketBoundText(std::size_t bound);

class RttBuckets {
 public:
  // One per bound and one above the last (+Inf): kCounts entries.
  static constexpr std::size_t kCounts = kRttBucketBoundsNs.size() + 1;
  using Counts = std::array<std::uint64_t, kCounts>;

  void Add(Nanos roundTrip);  // a negative time counts as 0
  void Clear() { counts_.fill(0); }
  // Adds another histogram's counts (another run, another target).
  void Merge(const RttBuckets& other);

  // The count at or below each bound, the last entry everything.
  Counts Cumulative() const;
  std::uint64_t Count() const;

  friend bool operator==(const RttBuckets&, const RttBuckets&) = default;

 private:
  Counts counts_{};  // per bucket, not cumulative
};

}  // namespace linktest
