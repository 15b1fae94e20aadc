#pragma once
// Datagrams and bytes each way over time, in tenths of a second, for the rate graph: the last
// hour is kept (36,000 tenths, 1.2 MB), whole seconds are sums of ten tenths. Times are the rows'
// own; a row older than the hour kept before the newest is no longer counted. Failed sends never
// went out and count for nothing, as in the per-peer figures.

#include <cstdint>
#include <vector>

#include "capture/datagram.h"

namespace capture {

struct RateBucket {
  std::int64_t startNs = 0;
  std::uint64_t inDatagrams = 0;
  std::uint64_t inBytes = 0;
  std::uint64_t outDatagrams = 0;
  std::uint64_t outBytes = 0;
};

class RateHistory {
 public:
  static constexpr std::int64_t kTenthNs = 100'000'000;
  static constexpr std::size_t kTenthsKept = 36'000;

  void Record(const NewDatagram& row);
  void Clear();

  bool Empty() const { return !known_; }
  // The first and the newest time recorded.
  std::int64_t FirstNs() const { return firstNs_; }
  std::int64_t NewestNs() const { return newestNs_; }

  // Buckets of bucketNs (a whole number of tenths) from fromNs up to and including the one
  // toNs is in, each starting on a multiple of bucketNs; tenths not kept count as nothing.
  std::vector<RateBucket> Buckets(std::int64_t fromNs, std::int64_t toNs,
                                  std::int64_t bucketNs) const;

 private:
  struct Tenth {
    std::int64_t number = -1;
    std::uint32_t inDatagrams = 0;
    std::uint32_t outDatagrams = 0;
    std::uint64_t inBytes = 0;
    std::uint64_t outBytes = 0;
  };
  // Made at the first row recorded: a program that never logs a datagram keeps no hour of it.
  std::vector<Tenth> tenths_;
  bool known_ = false;
  std::int64_t firstNs_ = 0;
  std::int64_t newestNs_ = 0;
};

}  // namespace capture
