#pragma once
// The round-trip histogram a scrape serves: fixed 1-2-5 bounds from 0.05 ms to 5 s and one
// bucket over them, cumulative for the whole run, so a run without end stays in a few hundred
// bytes and Prometheus can add the buckets of many agents. Counted from the probing thread,
// read by the exposer's threads at any time: every count is its own atomic, and a reader sums
// the buckets it read, so a histogram served is always consistent in itself.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "linktest/clock.h"

namespace agent {

inline constexpr std::array<double, 16> kRttBoundsMs{0.05, 0.1, 0.2, 0.5, 1,   2,    5,    10,
                                                     20,   50,  100, 200, 500, 1000, 2000, 5000};

struct RttBucketCounts {
  std::array<std::uint64_t, kRttBoundsMs.size() + 1> perBucket{};  // the last: over 5000 ms
  std::uint64_t count = 0;
  double sumNs = 0;
  // Counts of times <= kRttBoundsMs[i] (and, last, of all).
  std::array<std::uint64_t, kRttBoundsMs.size() + 1> Cumulative() const;
};

class RttBuckets {
 public:
  // The bucket of a round trip: the first bound it does not exceed.
  static std::size_t BucketOf(linktest::Nanos roundTrip);

  void Add(linktest::Nanos roundTrip);
  RttBucketCounts Read() const;

 private:
  std::array<std::atomic<std::uint64_t>, kRttBoundsMs.size() + 1> counts_{};
  std::atomic<std::uint64_t> sumNs_{0};
};

}  // namespace agent
