#include <gtest/gtest.h>

#include "agent/rtt_buckets.h"
#include "agent/rtt_window.h"

namespace agent {
namespace {

using linktest::kMillisecond;
using linktest::kSecond;

TEST(RttWindowTest, PercentilesAreOverTheLastMinuteOnly) {
  RttWindow window(10);
  const linktest::Nanos start = 1000 * kSecond;
  // A first minute of slow round trips, then a minute of fast ones.
  for (int i = 0; i < 600; ++i) window.Add(50 * kMillisecond, start + i * kSecond / 10);
  for (int i = 0; i < 600; ++i)
    window.Add(1 * kMillisecond, start + 61 * kSecond + i * kSecond / 10);
  const linktest::Nanos now = start + 121 * kSecond;
  EXPECT_EQ(window.Percentile(99, now), 1 * kMillisecond);
  EXPECT_LE(window.Count(now), 610u);
  // Two minutes of quiet empty it.
  EXPECT_EQ(window.Count(now + 120 * kSecond), 0u);
  EXPECT_EQ(window.Percentile(50, now + 120 * kSecond), 0);
}

TEST(RttWindowTest, NearestRankPercentiles) {
  RttWindow window(100);
  for (int i = 1; i <= 100; ++i) window.Add(i * kMillisecond, 5 * kSecond);
  EXPECT_EQ(window.Percentile(50, 5 * kSecond), 50 * kMillisecond);
  EXPECT_EQ(window.Percentile(99, 5 * kSecond), 99 * kMillisecond);
  EXPECT_EQ(window.Percentile(100, 5 * kSecond), 100 * kMillisecond);
}

TEST(RttWindowTest, MemoryStaysBoundedAtAnyRate) {
  RttWindow slow(10);
  EXPECT_LT(slow.MemoryBytes(), 4096u);
  RttWindow fast(1'000'000);
  for (int i = 0; i < 200'000; ++i) fast.Add(i, kSecond + i * 1000);
  EXPECT_EQ(fast.Count(kSecond + 200'000 * 1000), RttWindow::kMaxSamples);
  EXPECT_LE(fast.MemoryBytes(), RttWindow::kMaxSamples * sizeof(float) + 1024);
}

TEST(RttBucketsTest, ATimeOnABoundCountsInItsBucket) {
  struct Row {
    linktest::Nanos roundTrip;
    std::size_t bucket;
  };
  for (const Row row : {Row{0, 0}, Row{50'000, 0}, Row{50'001, 1}, Row{100'000, 1}, Row{999'999, 4},
                        Row{kMillisecond, 4}, Row{5 * kSecond, 15}, Row{5 * kSecond + 1, 16},
                        Row{3600 * kSecond, 16}}) {
    EXPECT_EQ(RttBuckets::BucketOf(row.roundTrip), row.bucket) << row.roundTrip;
  }
}

TEST(RttBucketsTest, CumulativeCountsEndWithEverything) {
  RttBuckets buckets;
  for (const linktest::Nanos ns : {linktest::Nanos{10000}, linktest::Nanos{150000},
                                   linktest::Nanos{150000}, 3 * kMillisecond, 9 * kSecond}) {
    buckets.Add(ns);
  }
  const RttBucketCounts read = buckets.Read();
  const auto cumulative = read.Cumulative();
  EXPECT_EQ(read.count, 5u);
  EXPECT_EQ(cumulative[0], 1u);   // <= 0.05 ms
  EXPECT_EQ(cumulative[2], 3u);   // <= 0.2 ms
  EXPECT_EQ(cumulative[6], 4u);   // <= 5 ms
  EXPECT_EQ(cumulative[15], 4u);  // <= 5000 ms
  EXPECT_EQ(cumulative[16], 5u);  // all
}

}  // namespace
}  // namespace agent
