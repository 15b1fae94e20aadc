/*
 * Updates running figures and two histograms with each round trip, and derives the reported
 * figures only when asked. The histogram's count doubles as the number of samples, so its place
 * among the steps of Add matters.
 */
#include "linktest/rtt_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace linktest {

void RttStatistics::Add(std::int64_t rttNs) {
  rttNs = std::max<std::int64_t>(rttNs, 0);
  // The count does not include this time yet. The first one sets both extremes and has no
  // predecessor, so jitter starts with the second.
  if (histogram_.Count() == 0) {
    minNs_ = maxNs_ = rttNs;
  } else {
    minNs_ = std::min(minNs_, rttNs);
    maxNs_ = std::max(maxNs_, rttNs);
    const double difference = static_cast<double>(std::llabs(rttNs - previousNs_));
    jitterNs_ += (difference - jitterNs_) / 16.0;
  }
  previousNs_ = rttNs;
  histogram_.Add(static_cast<std::uint64_t>(rttNs));
  buckets_.Add(rttNs);
  const auto value = static_cast<double>(rttNs);
  const double before = value - meanNs_;
  // Needs the count with this time in it, so it follows histogram_.Add. Times 10 and 20 give mean
  // 10 + 10 / 2 = 15 and squares 10 * 5 = 50.
  meanNs_ += before / static_cast<double>(histogram_.Count());
  squaresNs_ += before * (value - meanNs_);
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
  figures.meanNs = meanNs_;
  figures.medianNs = percentile(50);
  figures.p90Ns = percentile(90);
  figures.p99Ns = percentile(99);
  figures.p99_9Ns = percentile(99.9);
  figures.p99_99Ns = percentile(99.99);
  figures.maxNs = maxNs_;
  figures.stddevNs = std::sqrt(squaresNs_ / static_cast<double>(figures.count));
  figures.jitterNs = jitterNs_;
  figures.buckets = buckets_;
  return figures;
}

}  // namespace linktest
