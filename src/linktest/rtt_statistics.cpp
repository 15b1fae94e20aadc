/*
 * Keeps exact running figures beside a histogram, whose count also serves as the number of
 * samples. Add must see times in arrival order, since jitter compares each with the one before.
 */
#include "linktest/rtt_statistics.h"

#include <algorithm>
#include <cstdlib>

namespace linktest {

void RttStatistics::Add(std::int64_t rttNs) {
  rttNs = std::max<std::int64_t>(rttNs, 0);
  // The first time sets both extremes, as a starting 0 would stick as the minimum, and has no
  // predecessor to give jitter.
  if (histogram_.Count() == 0) {
    minNs_ = maxNs_ = rttNs;
  } else {
    minNs_ = std::min(minNs_, rttNs);
    maxNs_ = std::max(maxNs_, rttNs);
    const double difference = static_cast<double>(std::llabs(rttNs - previousNs_));
    // Times of 1000 and then 1160 ns differ by 160, moving the jitter from 0 to 10.
    jitterNs_ += (difference - jitterNs_) / 16.0;
  }
  previousNs_ = rttNs;
  sumNs_ += static_cast<double>(rttNs);
  histogram_.Add(static_cast<std::uint64_t>(rttNs));
}

void RttStatistics::Clear() { *this = RttStatistics{}; }

RttFigures RttStatistics::Figures() const {
  RttFigures figures;
  figures.count = histogram_.Count();
  if (figures.count == 0) return figures;
  // The histogram's buckets are coarser than the exact extremes; a percentile never lies outside.
  const auto percentile = [&](double percent) {
    return std::clamp(static_cast<std::int64_t>(histogram_.Percentile(percent)), minNs_, maxNs_);
  };
  figures.minNs = minNs_;
  figures.meanNs = sumNs_ / static_cast<double>(figures.count);
  figures.medianNs = percentile(50);
  figures.p99Ns = percentile(99);
  figures.maxNs = maxNs_;
  figures.jitterNs = jitterNs_;
  return figures;
}

}  // namespace linktest
