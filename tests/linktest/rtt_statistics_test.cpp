/*
 * Checks how round trip times become figures, at three levels. RttHistogram sorts times into many
 * narrow buckets and answers percentiles within a fixed relative error; RttStatistics takes times
 * one by one and gives exact extremes, mean, spread and jitter along with percentiles; RttBuckets
 * counts against a short fixed list of bounds, so that the counts of several runs can be added.
 * Expected values are worked out by hand or by formula, and only the percentiles are compared with
 * the histogram's tolerance.
 */
#include "linktest/rtt_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "linktest/clock.h"

namespace linktest {
namespace {

// Times below 256 ns must come back unchanged, so each needs a bucket of its own; above that the
// middle of the bucket stands for all times in it.
TEST(RttHistogram, ReportsEveryTimeWithinItsRelativeError) {
  for (std::uint64_t ns = 0; ns < 256; ++ns) {
    EXPECT_EQ(RttHistogram::BucketMiddle(RttHistogram::BucketOf(ns)), ns) << ns;
  }
  // Every bucket edge region from 256 ns to 30 minutes, on a geometric sweep.
  for (double x = 256; x < 1.8e12; x *= 1.0007) {
    const auto ns = static_cast<std::uint64_t>(x);
    const auto reported =
        static_cast<double>(RttHistogram::BucketMiddle(RttHistogram::BucketOf(ns)));
    const auto exact = static_cast<double>(ns);
    // Ends at the first miss, since the sweep has some 32,000 steps and a wrong bucket formula
    // would fail at very many of them.
    ASSERT_LE(std::abs(reported - exact) / exact, RttHistogram::kRelativeError) << ns;
  }
}

// Finding a rank by counting through the buckets only works if a longer time never lands in a
// lower bucket. The largest 64-bit value must land in the very last one, so no input can index
// past the end and no bucket is left over.
TEST(RttHistogram, BucketsAreOrderedAndFixedInSize) {
  std::size_t previous = 0;
  for (double x = 1; x < 1e13; x *= 1.01) {
    const std::size_t bucket = RttHistogram::BucketOf(static_cast<std::uint64_t>(x));
    ASSERT_GE(bucket, previous);
    ASSERT_LT(bucket, RttHistogram::kBuckets);
    previous = bucket;
  }
  EXPECT_EQ(RttHistogram::BucketOf(UINT64_MAX), RttHistogram::kBuckets - 1);
  // Checked while compiling: more buckets or wider counters that pass 36 KiB stop the build.
  static_assert(sizeof(RttHistogram) < 36 * 1024);
}

TEST(RttHistogram, PercentilesAreNearestRank) {
  RttHistogram histogram;
  // With nothing added there is no rank to find, and the answer is 0.
  EXPECT_EQ(histogram.Percentile(50), 0u);
  for (int us = 1; us <= 1000; ++us) histogram.Add(static_cast<std::uint64_t>(us) * 1000);
  const auto near = [](std::uint64_t reported, double expected) {
    return std::abs(static_cast<double>(reported) - expected) <=
           expected * RttHistogram::kRelativeError;
  };
  EXPECT_TRUE(near(histogram.Percentile(50), 500'000));
  EXPECT_TRUE(near(histogram.Percentile(99), 990'000));
  EXPECT_TRUE(near(histogram.Percentile(100), 1'000'000));
  // 0.01 % of 1000 times is rank 0.1, which is rounded up to 1, the smallest time; there is no
  // rank 0.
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
  // The order matters for jitter, unlike for the other figures. The first time has no predecessor,
  // so six times give five differences. The mean is 72 / 6 = 12 ms.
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
  // Both extremes are 1,000,001 ns, so the only percentile between them is that very value; the
  // middle of its bucket would not do if it differs by even 1 ns.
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
  // Leftovers would show below: the old minimum is 1 ms, less than the new 3 ms, and a remembered
  // last time of 1 ms would give a jitter of 2 ms / 16 = 0.125 ms.
  statistics.Clear();
  EXPECT_EQ(statistics.Figures().count, 0u);
  statistics.Add(3 * kMillisecond);
  const RttFigures figures = statistics.Figures();
  EXPECT_EQ(figures.minNs, 3 * kMillisecond);
  EXPECT_EQ(figures.jitterNs, 0);  // no difference to the time before the clear
}

TEST(RttStatistics, TheTailPercentilesAndTheSpreadOfTenThousandRoundTrips) {
  RttStatistics statistics;
  // Ten thousand times are the fewest for which p99.99 is not simply the maximum: its rank is
  // 9999, while among 1000 times it would be rounded up to rank 1000.
  for (int us = 1; us <= 10'000; ++us) statistics.Add(us * 1000);
  const RttFigures f = statistics.Figures();
  const auto near = [](std::int64_t reported, double expected) {
    return std::abs(static_cast<double>(reported) - expected) <=
           expected * RttHistogram::kRelativeError;
  };
  EXPECT_TRUE(near(f.medianNs, 5'000'000)) << f.medianNs;
  EXPECT_TRUE(near(f.p90Ns, 9'000'000)) << f.p90Ns;
  EXPECT_TRUE(near(f.p99Ns, 9'900'000)) << f.p99Ns;
  EXPECT_TRUE(near(f.p99_9Ns, 9'990'000)) << f.p99_9Ns;
  EXPECT_TRUE(near(f.p99_99Ns, 9'999'000)) << f.p99_99Ns;
  EXPECT_DOUBLE_EQ(f.meanNs, 5'000'500);
  // 1 to n in steps of s: the population's deviation is s * sqrt((n^2 - 1) / 12).
  EXPECT_NEAR(f.stddevNs, 1000 * std::sqrt((1e8 - 1) / 12), 1e-3);
  EXPECT_EQ(f.buckets.Count(), 10'000u);
}

TEST(RttStatistics, TheSpreadOfEqualTimesIsZeroAndOfTwoHalfTheirDistance) {
  RttStatistics same;
  // The square of this value is above 2^53, so a plain sum of squares in double would be rounded;
  // the spread must still be exactly 0.
  for (int i = 0; i < 1000; ++i) same.Add(123'456'789);
  EXPECT_EQ(same.Figures().stddevNs, 0);
  RttStatistics two;
  // The mean is 2 ms and each time is 1 ms away, so dividing by n = 2 gives 1 ms; dividing by n -
  // 1 would give about 1.41 ms.
  two.Add(1 * kMillisecond);
  two.Add(3 * kMillisecond);
  EXPECT_DOUBLE_EQ(two.Figures().stddevNs, 1e6);
}

// firstCounted runs from 0 to 16, where 16 is the count behind the last bound. The name becomes
// part of the test's name, so it must be unique and made of letters, digits and underscores.
struct BucketCase {
  const char* name;
  Nanos roundTrip;
  std::size_t firstCounted;  // the first bound whose cumulative count holds it
};

class RttBucketsTest : public testing::TestWithParam<BucketCase> {};

TEST_P(RttBucketsTest, ARoundTripCountsAtItsBoundAndEveryOneAbove) {
  RttBuckets buckets;
  buckets.Add(GetParam().roundTrip);
  const RttBuckets::Counts cumulative = buckets.Cumulative();
  for (std::size_t i = 0; i < RttBuckets::kCounts; ++i) {
    EXPECT_EQ(cumulative[i], i >= GetParam().firstCounted ? 1u : 0u) << RttBucketBoundText(i);
  }
}

// A bound includes its own value: 50,000 ns counts at index 0, and 1 ns more moves it to index 1.
// Zero and negative times count from the first bound on and are not dropped.
INSTANTIATE_TEST_SUITE_P(Bounds, RttBucketsTest,
                         testing::Values(BucketCase{"zero", 0, 0}, BucketCase{"negative", -5, 0},
                                         BucketCase{"on_the_first_bound", 50'000, 0},
                                         BucketCase{"just_above_it", 50'001, 1},
                                         BucketCase{"one_ms", 1'000'000, 4},
                                         BucketCase{"just_above_2ms", 2'000'001, 6},
                                         BucketCase{"on_the_last_bound", 5 * kSecond, 15},
                                         BucketCase{"above_every_bound", 5 * kSecond + 1, 16}),
                         [](const testing::TestParamInfo<BucketCase>& row) {
                           return row.param.name;
                         });

TEST(RttBuckets, TheBoundsAreTheFixed125SeriesAndCountsOfTwoRunsAddUp) {
  const char* expected[] = {"0.05", "0.1", "0.2", "0.5", "1",   "2",    "5",    "10",
                            "20",   "50",  "100", "200", "500", "1000", "2000", "5000"};
  for (std::size_t i = 0; i < kRttBucketBoundsNs.size(); ++i) {
    EXPECT_STREQ(RttBucketBoundText(i), expected[i]);
    EXPECT_DOUBLE_EQ(static_cast<double>(kRttBucketBoundsNs[i]) / 1e6, std::stod(expected[i]));
  }
  EXPECT_STREQ(RttBucketBoundText(16), "+Inf");
  RttBuckets a, b;
  // 70 us lies between 0.05 and 0.1 ms, so it counts from index 1; 3 s lies between 2000 and 5000
  // ms, so it counts from index 15. After the merge index 14 holds the two short times and index
  // 15 all three.
  a.Add(70'000);
  b.Add(70'000);
  b.Add(3 * kSecond);
  a.Merge(b);
  const RttBuckets::Counts cumulative = a.Cumulative();
  EXPECT_EQ(cumulative[0], 0u);
  EXPECT_EQ(cumulative[1], 2u);
  EXPECT_EQ(cumulative[14], 2u);
  EXPECT_EQ(cumulative[15], 3u);
  EXPECT_EQ(a.Count(), 3u);
}

}  // namespace
}  // namespace linktest
