/*
 * Keeps one plain count per bucket and sums them only when read, so adding a time costs a search
 * and an increment, and merging is entry-by-entry addition.
 */
#include "linktest/rtt_buckets.h"

#include <algorithm>

namespace linktest {

const char* RttBucketBoundText(std::size_t bound) {
  static constexpr const char* kTexts[] = {"0.05", "0.1",  "0.2",  "0.5", "1",   "2",
                                           "5",    "10",   "20",   "50",  "100", "200",
                                           "500",  "1000", "2000", "5000"};
  static_assert(std::size(kTexts) == kRttBucketBoundsNs.size());
  return bound < std::size(kTexts) ? kTexts[bound] : "+Inf";
}

void RttBuckets::Add(Nanos roundTrip) {
  // The first bound not below the time: 100'000 ns gives index 1 (0.1 ms), 100'001 gives index 2.
  // Past the last bound it is end(), index 16, the extra entry.
  const auto bound =
      std::lower_bound(kRttBucketBoundsNs.begin(), kRttBucketBoundsNs.end(), roundTrip);
  ++counts_[static_cast<std::size_t>(bound - kRttBucketBoundsNs.begin())];
}

void RttBuckets::Merge(const RttBuckets& other) {
  for (std::size_t i = 0; i < kCounts; ++i) counts_[i] += other.counts_[i];
}

RttBuckets::Counts RttBuckets::Cumulative() const {
  Counts cumulative{};
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kCounts; ++i) cumulative[i] = sum += counts_[i];
  return cumulative;
}

std::uint64_t RttBuckets::Count() const {
  std::uint64_t sum = 0;
  for (const std::uint64_t n : counts_) sum += n;
  return sum;
}

}  // namespace linktest
