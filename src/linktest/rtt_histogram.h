#pragma once
// Round-trip times in a fixed-size log-linear histogram, so that a run of any length keeps its
// percentiles in the same 35 KB, taken at the first time added (figures that never get one, such
// as one-way delays between unsynchronised clocks, or an agent's thousand targets' unused ones,
// cost nothing): values below 256 ns have a bucket each; above, every power of two is split into
// 128 equal buckets. A percentile is reported as its bucket's middle, so it is
// within 1/256 (0.4 %) of the true value; times over 36 minutes all count in the top bucket.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace linktest {

class RttHistogram {
 public:
  static constexpr int kSubBits = 7;
  static constexpr std::uint64_t kSubBuckets = 1u << kSubBits;
  static constexpr int kMaxShift = 33;  // the top octave starts at 2^40 ns
  static constexpr std::size_t kBuckets = (kMaxShift + 2) * kSubBuckets;
  // Bound on the relative error of a reported percentile.
  static constexpr double kRelativeError = 1.0 / (2 * kSubBuckets);

  void Add(std::uint64_t ns);
  void Clear();
  std::uint64_t Count() const { return count_; }

  // The nearest-rank percentile (0 < percent <= 100): the smallest recorded time that at least
  // percent % of all times do not exceed, to within kRelativeError. 0 when empty.
  std::uint64_t Percentile(double percent) const;

  static std::size_t BucketOf(std::uint64_t ns);
  // The middle of a bucket, rounded down.
  static std::uint64_t BucketMiddle(std::size_t bucket);

 private:
  std::vector<std::uint64_t> counts_;  // kBuckets once anything was added
  std::uint64_t count_ = 0;
};

}  // namespace linktest
