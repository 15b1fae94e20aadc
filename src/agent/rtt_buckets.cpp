/*
 * Sorts round trips into buckets by upper bound and keeps their sum. Add touches only atomics and
 * Read copies them without a lock, leaving the running totals to Cumulative.
 */
#include "agent/rtt_buckets.h"

#include <algorithm>
#include <cmath>

namespace agent {

namespace {

// The bounds in whole nanoseconds, so that a round trip exactly on a bound is counted in it
// whatever the rounding of a division would say.
constexpr std::array<linktest::Nanos, kRttBoundsMs.size()> BoundsNs() {
  std::array<linktest::Nanos, kRttBoundsMs.size()> bounds{};
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    // The cast truncates, so half is added first to round to the nearest nanosecond.
    bounds[i] = static_cast<linktest::Nanos>(kRttBoundsMs[i] * 1'000'000.0 + 0.5);
  }
  return bounds;
}

constexpr auto kBoundsNs = BoundsNs();

}  // namespace

// Per-bucket counts 2, 0, 3 would become 2, 2, 5.
std::array<std::uint64_t, kRttBoundsMs.size() + 1> RttBucketCounts::Cumulative() const {
  std::array<std::uint64_t, kRttBoundsMs.size() + 1> cumulative{};
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < perBucket.size(); ++i) {
    seen += perBucket[i];
    cumulative[i] = seen;
  }
  return cumulative;
}

std::size_t RttBuckets::BucketOf(linktest::Nanos roundTrip) {
  // Finds the first bound not below the time: 50000 ns gives 0, 50001 ns gives 1, and anything
  // over 5 s gives 16, the last bucket.
  return static_cast<std::size_t>(std::lower_bound(kBoundsNs.begin(), kBoundsNs.end(), roundTrip) -
                                  kBoundsNs.begin());
}

void RttBuckets::Add(linktest::Nanos roundTrip) {
  // A negative time would wrap to a huge value in the unsigned sum.
  roundTrip = std::max<linktest::Nanos>(roundTrip, 0);
  counts_[BucketOf(roundTrip)].fetch_add(1, std::memory_order_relaxed);
  sumNs_.fetch_add(static_cast<std::uint64_t>(roundTrip), std::memory_order_relaxed);
}

RttBucketCounts RttBuckets::Read() const {
  RttBucketCounts read;
  for (std::size_t i = 0; i < counts_.size(); ++i) {
    read.perBucket[i] = counts_[i].load(std::memory_order_relaxed);
    read.count += read.perBucket[i];
  }
  read.sumNs = static_cast<double>(sumNs_.load(std::memory_order_relaxed));
  return read;
}

}  // namespace agent
