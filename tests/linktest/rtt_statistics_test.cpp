/*
 * Checks round trip statistics that live in a fixed amount of memory. A histogram sorts times into
 * buckets and reports percentiles as bucket middles, within a stated relative error, while
 * minimum, maximum and mean come out precisely. Jitter compares each time with the one before it,
 * so the order in which a test adds times is part of its input.
 */
#include "linktest/rtt_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "linktest/clock.h"

namespace linktest {
namespace {

TEST(RttHistogram, ReportsEveryTimeWithinItsRelativeError) {
  // Below 256 ns the result is exact, which also keeps zero out of the division by the exact time
  // further down.
  for (std::uint64_t ns = 0; ns < 256; ++ns) {
    EXPECT_EQ(RttHistogram::BucketMiddle(RttHistogram::BucketOf(ns)), ns) << ns;
  }
  // Every bucket edge region from 256 ns to 30 minutes, on a geometric sweep.
  for (double x = 256; x < 1.8e12; x *= 1.0007) {
    const auto ns = static_cast<std::uint64_t>(x);
    const auto reported =
        static_cast<double>(RttHistogram::BucketMiddle(RttHistogram::BucketOf(ns)));
    const auto exact = static_cast<double>(ns);
    ASSERT_LE(std::abs(reported - exact) / exact, RttHistogram::kRelativeError) << ns;
  }
}

TEST(RttHistogram, BucketsAreOrderedAndFixedInSize) {
  std::size_t previous = 0;
  for (double x = 1; x < 1e13; x *= 1.01) {
    const std::size_t bucket = RttHistogram::BucketOf(static_cast<std::uint64_t>(x));
    // Percentiles by rank need this order: a longer time must never land in an earlier bucket.
    // Equal is allowed, since neighbouring steps often share one.
    ASSERT_GE(bucket, previous);
    ASSERT_LT(bucket, RttHistogram::kBuckets);
    previous = bucket;
  }
  // The largest possible time still gets a valid index, the last one.
  EXPECT_EQ(RttHistogram::BucketOf(UINT64_MAX), RttHistogram::kBuckets - 1);
  static_assert(sizeof(RttHistogram) < 36 * 1024);
}

TEST(RttHistogram, PercentilesAreNearestRank) {
  RttHistogram histogram;
  // An empty histogram answers 0.
  EXPECT_EQ(histogram.Percentile(50), 0u);
  // Each of 1 to 1000 µs occurs once, so the rank is the time in µs: 50 % is rank 500, and 0.01 %
  // is rank 0.1, rounded up to 1.
  for (int us = 1; us <= 1000; ++us) histogram.Add(static_cast<std::uint64_t>(us) * 1000);
  const auto near = [](std::uint64_t reported, double expected) {
    return std::abs(static_cast<double>(reported) - expected) <=
           expected * RttHistogram::kRelativeError;
  };
  EXPECT_TRUE(near(histogram.Percentile(50), 500'000));
  EXPECT_TRUE(near(histogram.Percentile(99), 990'000));
  EXPECT_TRUE(near(histogram.Percentile(100), 1'000'000));
  EXPECT_TRUE(near(histogram.Percentile(0.01), 1'000));
}

TEST(RttStatistics, JitterFollowsTheInterarrivalFormulaOverConsecutiveRoundTrips) {
  // Round trips 10, 12, 11, 15, 15, 9 ms: |D| = 2, 1, 4, 0, 6 ms, and J += (|D| - J) / 16:
  //   J1 = 2/16                 = 0.125
  //   J2 = 0.125 + 0.875/16     = 0.1796875
  //   J3 = 0.1796875 + 3.8203125/16 = 0.418457031
  //   J4 = 0.418457031 - 0.418457031/16 = 0.392303467
  //   J5 = 0.392303467 + 5.607696533/16 = 0.742784500 ms
  RttStatistics statistics;
  for (const int ms : {10, 12, 11, 15, 15, 9}) statistics.Add(ms * kMillisecond);
  const RttFigures figures = statistics.Figures();
  EXPECT_NEAR(figures.jitterNs, 742'784.5, 1.0);
  EXPECT_EQ(figures.count, 6u);
  EXPECT_EQ(figures.minNs, 9 * kMillisecond);
  EXPECT_EQ(figures.maxNs, 15 * kMillisecond);
  EXPECT_DOUBLE_EQ(figures.meanNs, 12 * kMillisecond);
}

TEST(RttStatistics, PercentilesStayBetweenTheExactExtremes) {
  RttStatistics statistics;
  // With equal extremes, the percentiles must be this very value, whatever the middle of its
  // bucket is.
  statistics.Add(1'000'001);
  statistics.Add(1'000'001);
  const RttFigures figures = statistics.Figures();
  EXPECT_EQ(figures.medianNs, 1'000'001);
  EXPECT_EQ(figures.p99Ns, 1'000'001);
  EXPECT_EQ(figures.jitterNs, 0);
}

TEST(RttStatistics, ClearStartsAfresh) {
  RttStatistics statistics;
  statistics.Add(5 * kMillisecond);
  statistics.Add(1 * kMillisecond);
  statistics.Clear();
  EXPECT_EQ(statistics.Figures().count, 0u);
  // Had the 1 ms from before the clear been remembered, the difference of 2 ms would give a jitter
  // of 125,000 ns.
  statistics.Add(3 * kMillisecond);
  const RttFigures figures = statistics.Figures();
  EXPECT_EQ(figures.minNs, 3 * kMillisecond);
  EXPECT_EQ(figures.jitterNs, 0);  // no difference to the time before the clear
}

}  // namespace
}  // namespace linktest
