/*
 * Counts datagrams and bytes into a ring of tenth-of-a-second slots and sums them into wider
 * buckets on request. Each slot stores the number of the tenth it holds, so Record can tell an
 * earlier lap's counts from current ones and Buckets can pass over slots that hold another tenth.
 * Both rely on the same floor division and slot mapping, which also work for times before 1970.
 */
#include "capture/rate_history.h"

#include <algorithm>

namespace capture {
namespace {

// Rounds toward minus infinity, where plain division rounds toward zero: -1 ns falls in tenth -1,
// not in tenth 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -1 - (-1 - a) / b; }

std::size_t SlotOf(std::int64_t number) {
  const auto kept = static_cast<std::int64_t>(RateHistory::kTenthsKept);
  const std::int64_t slot = number % kept;
  return static_cast<std::size_t>(slot < 0 ? slot + kept : slot);
}

}  // namespace

void RateHistory::Record(const NewDatagram& row) {
  if (row.direction == Direction::kOut && row.status == RowStatus::kFailed) return;
  const std::int64_t number = FloorDiv(row.timeNs, kTenthNs);
  if (known_ && number <= FloorDiv(newestNs_, kTenthNs) - static_cast<std::int64_t>(kTenthsKept)) {
    return;  // older than the hour kept
  }
  if (tenths_.empty()) tenths_.resize(kTenthsKept);
  Tenth& tenth = tenths_[SlotOf(number)];
  if (tenth.number > number) return;
  // A slot left from an earlier lap starts again from zero: tenth 36,005 takes over slot 5 from
  // tenth 5.
  if (tenth.number < number) tenth = Tenth{number, 0, 0, 0, 0};
  if (row.direction == Direction::kIn) {
    ++tenth.inDatagrams;
    tenth.inBytes += row.length;
  } else {
    ++tenth.outDatagrams;
    tenth.outBytes += row.length;
  }
  if (!known_) {
    firstNs_ = newestNs_ = row.timeNs;
    known_ = true;
  } else {
    firstNs_ = std::min(firstNs_, row.timeNs);
    newestNs_ = std::max(newestNs_, row.timeNs);
  }
}

void RateHistory::Clear() {
  std::fill(tenths_.begin(), tenths_.end(), Tenth{});
  known_ = false;
  firstNs_ = newestNs_ = 0;
}

std::vector<RateBucket> RateHistory::Buckets(std::int64_t fromNs, std::int64_t toNs,
                                             std::int64_t bucketNs) const {
  std::vector<RateBucket> buckets;
  // A width that is no whole number of tenths is rounded down, to one tenth at least: 250 ms
  // becomes 200 ms.
  const std::int64_t tenthsPerBucket = std::max<std::int64_t>(bucketNs / kTenthNs, 1);
  bucketNs = tenthsPerBucket * kTenthNs;
  const std::int64_t first = FloorDiv(fromNs, bucketNs);
  const std::int64_t last = FloorDiv(toNs, bucketNs);
  if (last < first) return buckets;
  buckets.reserve(static_cast<std::size_t>(last - first + 1));
  for (std::int64_t b = first; b <= last; ++b) {
    RateBucket bucket;
    bucket.startNs = b * bucketNs;
    // With nothing recorded yet there are no slots to index, and the buckets still come out, all
    // zero.
    for (std::int64_t t = b * tenthsPerBucket; !tenths_.empty() && t < (b + 1) * tenthsPerBucket;
         ++t) {
      const Tenth& tenth = tenths_[SlotOf(t)];
      if (tenth.number != t) continue;
      bucket.inDatagrams += tenth.inDatagrams;
      bucket.inBytes += tenth.inBytes;
      bucket.outDatagrams += tenth.outDatagrams;
      bucket.outBytes += tenth.outBytes;
    }
    buckets.push_back(bucket);
  }
  return buckets;
}

}  // namespace capture
