#pragma once
// The round-trip figures of one run: exact minimum, mean, maximum and standard deviation, the
// percentiles from a histogram (memory stays fixed however long the run), the fixed-bound
// histogram a report or an exporter publishes, and the jitter: RFC 3550's interarrival estimate
// J += (|D| - J) / 16, where D is the difference between two consecutive round-trip times in the
// order their echoes arrived.

#include <cstdint>

#include "linktest/rtt_buckets.h"
#include "linktest/rtt_histogram.h"

namespace linktest {

struct RttFigures {
  std::uint64_t count = 0;  // round trips measured; the other figures are 0 when none
  std::int64_t minNs = 0;
  double meanNs = 0;
  std::int64_t medianNs = 0;
  std::int64_t p90Ns = 0;
  std::int64_t p99Ns = 0;
  std::int64_t p99_9Ns = 0;
  std::int64_t p99_99Ns = 0;
  std::int64_t maxNs = 0;
  double stddevNs = 0;  // of the population of round trips measured
  double jitterNs = 0;
  RttBuckets buckets;
};

class RttStatistics {
 public:
  void Add(std::int64_t rttNs);  // a negative time counts as 0
  void Clear();
  RttFigures Figures() const;

 private:
  RttHistogram histogram_;
  RttBuckets buckets_;
  double meanNs_ = 0;  // Welford's running mean and sum of squared deviations: no cancellation
  double squaresNs_ = 0;
  std::int64_t minNs_ = 0;
  std::int64_t maxNs_ = 0;
  std::int64_t previousNs_ = 0;
  double jitterNs_ = 0;
};

}  // namespace linktest
