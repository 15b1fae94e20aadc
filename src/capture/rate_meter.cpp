#include "capture/rate_meter.h"

namespace capture {
namespace {

std::int64_t BucketNumber(std::int64_t timeNs, std::int64_t bucketNs) {
  return timeNs >= 0 ? timeNs / bucketNs : -1 - (-1 - timeNs) / bucketNs;
}

std::size_t SlotOf(std::int64_t number, int buckets) {
  const std::int64_t slot = number % buckets;
  return static_cast<std::size_t>(slot < 0 ? slot + buckets : slot);
}

}  // namespace

void RateMeter::Record(std::int64_t timeNs, std::uint64_t bytes) {
  const std::int64_t number = BucketNumber(timeNs, kBucketNs);
  Bucket& bucket = buckets_[SlotOf(number, kBuckets)];
  if (bucket.number > number) return;  // older than the window the slot now holds
  if (bucket.number < number) bucket = Bucket{number, 0, 0};
  ++bucket.datagrams;
  bucket.bytes += bytes;
}

Rate RateMeter::At(std::int64_t nowNs) const {
  const std::int64_t newest = BucketNumber(nowNs, kBucketNs);
  std::uint64_t datagrams = 0;
  std::uint64_t bytes = 0;
  for (const Bucket& bucket : buckets_) {
    if (bucket.number > newest - kBuckets && bucket.number <= newest) {
      datagrams += bucket.datagrams;
      bytes += bucket.bytes;
    }
  }
  // The current tenth is only partly over: the window is the nine before it and what has passed
  // of it, so a steady rate reads steady at any moment.
  const double windowSeconds =
      static_cast<double>((kBuckets - 1) * kBucketNs + (nowNs - newest * kBucketNs)) / 1e9;
  return {static_cast<double>(datagrams) / windowSeconds,
          static_cast<double>(bytes) / windowSeconds};
}

void RateMeter::Clear() { buckets_ = {}; }

}  // namespace capture
