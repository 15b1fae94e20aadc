/*
 * Turns a time into a bucket index from its leading bits, and finds a percentile by walking the
 * counts up to the wanted rank and turning that index back into a time.
 */
#include "linktest/rtt_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace linktest {

std::size_t RttHistogram::BucketOf(std::uint64_t ns) {
  if (ns < 2 * kSubBuckets) return static_cast<std::size_t>(ns);
  // Keeps the leading 1 and the 7 bits after it: 1000 ns is 10 bits wide, so shift is 2, 1000 >> 2
  // is 250 and the bucket 2 * 128 + 250 = 506, which BucketMiddle turns back into 1001.
  const int shift = static_cast<int>(std::bit_width(ns)) - 1 - kSubBits;
  if (shift > kMaxShift) return kBuckets - 1;
  return static_cast<std::size_t>(shift) * kSubBuckets + static_cast<std::size_t>(ns >> shift);
}

std::uint64_t RttHistogram::BucketMiddle(std::size_t bucket) {
  if (bucket < 2 * kSubBuckets) return bucket;
  const std::size_t shift = bucket / kSubBuckets - 1;
  const std::uint64_t low = (bucket % kSubBuckets + kSubBuckets) << shift;
  return low + ((std::uint64_t{1} << shift) - 1) / 2;
}

void RttHistogram::Add(std::uint64_t ns) {
  if (counts_.empty()) counts_.assign(kBuckets, 0);
  ++counts_[BucketOf(ns)];
  ++count_;
}

void RttHistogram::Clear() {
  std::fill(counts_.begin(), counts_.end(), 0);
  count_ = 0;
}

std::uint64_t RttHistogram::Percentile(double percent) const {
  if (count_ == 0) return 0;
  auto rank = static_cast<std::uint64_t>(std::ceil(percent / 100.0 * static_cast<double>(count_)));
  if (rank < 1) rank = 1;
  if (rank > count_) rank = count_;
  std::uint64_t seen = 0;
  for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
    seen += counts_[bucket];
    if (seen >= rank) return BucketMiddle(bucket);
  }
  return BucketMiddle(kBuckets - 1);
}

}  // namespace linktest
