#pragma once
// Datagrams and bytes per second over the last second, in tenths of a second: recording is an
// addition, reading sums ten buckets. Times are the rows' own (nanoseconds since 1970); a time
// more than a second behind the newest recorded no longer counts.

#include <array>
#include <cstdint>

namespace capture {

struct Rate {
  double datagramsPerSecond = 0;
  double bytesPerSecond = 0;
};

class RateMeter {
 public:
  void Record(std::int64_t timeNs, std::uint64_t bytes);

  // The rate over the second before nowNs (the tenth nowNs is in counted from its start).
  Rate At(std::int64_t nowNs) const;

  void Clear();

 private:
  static constexpr std::int64_t kBucketNs = 100'000'000;
  static constexpr int kBuckets = 10;

  struct Bucket {
    std::int64_t number = -1;  // timeNs / kBucketNs of what it holds
    std::uint64_t datagrams = 0;
    std::uint64_t bytes = 0;
  };
  std::array<Bucket, kBuckets> buckets_{};
};

}  // namespace capture
