/*
 * Collects probe counts and round trips in buckets indexed by send time since the start of the
 * run. Every update goes through At, which grows the series or halves its resolution until the
 * time fits. Later answers, losses and withdrawals must therefore pass the probe's original send
 * time to reach the bucket that now covers it. Reset comes before each run, as it sets the origin
 * and empties the buckets.
 */
#include "linktest/time_series.h"

#include <algorithm>

namespace linktest {

TimeSeries::TimeSeries(std::size_t maxPoints) : maxPoints_(std::max<std::size_t>(maxPoints, 2)) {
  buckets_.reserve(maxPoints_);
}

void TimeSeries::Reset(Nanos runStart, Nanos interval) {
  runStart_ = runStart;
  interval_ = std::max<Nanos>(interval, 1);
  buckets_.clear();
}

TimeSeries::Bucket& TimeSeries::At(Nanos sendTime) {
  // Computed anew on each call because HalveResolution changes interval_. With 4 points of 1 s, a
  // send at 9 s has index 9, then 4, then 2 at 4 s each. Times before the start fall in bucket 0.
  const auto index = [&] {
    return static_cast<std::size_t>(std::max<Nanos>(sendTime - runStart_, 0) / interval_);
  };
  while (index() >= maxPoints_) HalveResolution();
  if (index() >= buckets_.size()) buckets_.resize(index() + 1);
  return buckets_[index()];
}

void TimeSeries::HalveResolution() {
  // Merging in place works because i / 2 never passes i, so no unread bucket is overwritten. An
  // odd last bucket moves alone: 5 become 3.
  for (std::size_t i = 0; i < buckets_.size(); i += 2) {
    Bucket merged = buckets_[i];
    if (i + 1 < buckets_.size()) {
      const Bucket& next = buckets_[i + 1];
      merged.sent += next.sent;
      merged.received += next.received;
      merged.lost += next.lost;
      merged.rttSumNs += next.rttSumNs;
      merged.rttMinNs = std::min(merged.rttMinNs, next.rttMinNs);
      merged.rttMaxNs = std::max(merged.rttMaxNs, next.rttMaxNs);
    }
    buckets_[i / 2] = merged;
  }
  buckets_.resize((buckets_.size() + 1) / 2);
  interval_ *= 2;
}

void TimeSeries::AddSent(Nanos sendTime) { ++At(sendTime).sent; }

void TimeSeries::WithdrawSent(Nanos sendTime) {
  Bucket& bucket = At(sendTime);
  // The counts are unsigned, so a withdrawal from an empty bucket must not wrap around.
  if (bucket.sent > 0) --bucket.sent;
}

void TimeSeries::AddReceived(Nanos sendTime, Nanos roundTrip) {
  Bucket& bucket = At(sendTime);
  ++bucket.received;
  bucket.rttSumNs += static_cast<double>(roundTrip);
  bucket.rttMinNs = std::min(bucket.rttMinNs, roundTrip);
  bucket.rttMaxNs = std::max(bucket.rttMaxNs, roundTrip);
}

void TimeSeries::AddLost(Nanos sendTime) { ++At(sendTime).lost; }

void TimeSeries::WithdrawLost(Nanos sendTime) {
  Bucket& bucket = At(sendTime);
  if (bucket.lost > 0) --bucket.lost;
}

std::vector<SeriesPoint> TimeSeries::Points() const {
  std::vector<SeriesPoint> points;
  points.reserve(buckets_.size());
  for (std::size_t i = 0; i < buckets_.size(); ++i) {
    const Bucket& bucket = buckets_[i];
    SeriesPoint point;
    point.start = static_cast<Nanos>(i) * interval_;
    point.length = interval_;
    point.sent = bucket.sent;
    point.received = bucket.received;
    point.lost = bucket.lost;
    // Without a receipt the minimum still holds its huge starting value and the mean would divide
    // by zero, so the point keeps its zeros.
    if (bucket.received > 0) {
      point.rttMinNs = bucket.rttMinNs;
      point.rttMeanNs = bucket.rttSumNs / static_cast<double>(bucket.received);
      point.rttMaxNs = bucket.rttMaxNs;
    }
    points.push_back(point);
  }
  return points;
}

}  // namespace linktest
