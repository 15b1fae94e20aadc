/*
 * Checks a series of limited length that groups probes by the time they were sent and keeps counts
 * and round trip figures for each interval. The calls take clock times, while the points count
 * from the start given to Reset. When a run outgrows the points allowed, intervals are merged,
 * which costs resolution but no counts.
 */
#include "linktest/time_series.h"

#include <gtest/gtest.h>

namespace linktest {
namespace {

constexpr Nanos kStart = 7 * kSecond;

TEST(TimeSeries, CountsEachProbeInTheIntervalItWasSentIn) {
  TimeSeries series(100);
  series.Reset(kStart, 100 * kMillisecond);
  series.AddSent(kStart + 10 * kMillisecond);
  series.AddSent(kStart + 20 * kMillisecond);
  series.AddSent(kStart + 150 * kMillisecond);
  // Echoes and losses arrive later but belong to the probe's interval.
  series.AddReceived(kStart + 10 * kMillisecond, 4 * kMillisecond);
  series.AddReceived(kStart + 150 * kMillisecond, 2 * kMillisecond);
  // The time passed is when the probe was sent, which is how an outcome finds the interval of its
  // probe.
  series.AddLost(kStart + 20 * kMillisecond);

  const auto points = series.Points();
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].start, 0);
  EXPECT_EQ(points[0].length, 100 * kMillisecond);
  EXPECT_EQ(points[0].sent, 2u);
  EXPECT_EQ(points[0].received, 1u);
  EXPECT_EQ(points[0].lost, 1u);
  EXPECT_EQ(points[0].rttMinNs, 4 * kMillisecond);
  EXPECT_EQ(points[1].start, 100 * kMillisecond);
  EXPECT_EQ(points[1].sent, 1u);
  EXPECT_EQ(points[1].lost, 0u);
  EXPECT_DOUBLE_EQ(points[1].rttMeanNs, 2 * kMillisecond);
}

TEST(TimeSeries, ALongRunMergesNeighboursAndKeepsEveryCount) {
  TimeSeries series(10);
  series.Reset(kStart, kMillisecond);
  // 95 ms of probes, one per millisecond, round trip = ms number: needs 95 points, gets 10.
  for (int ms = 0; ms < 95; ++ms) {
    series.AddSent(kStart + ms * kMillisecond);
    // The round trips are 1, 2, 3 µs and so on, so the first 16 have a mean of 8.5 µs.
    series.AddReceived(kStart + ms * kMillisecond, (ms + 1) * 1000);
  }
  const auto points = series.Points();
  ASSERT_LE(points.size(), 10u);
  // Doubling from 1 ms, 8 ms would still need 12 points for 95 ms; 16 ms needs 6.
  EXPECT_EQ(series.Interval(), 16 * kMillisecond);
  std::uint64_t sent = 0;
  for (const SeriesPoint& point : points) sent += point.sent;
  EXPECT_EQ(sent, 95u);
  EXPECT_EQ(points[0].sent, 16u);
  EXPECT_EQ(points[0].rttMinNs, 1000);
  EXPECT_EQ(points[0].rttMaxNs, 16000);
  EXPECT_DOUBLE_EQ(points[0].rttMeanNs, 8500);
  // The last point covers 80 to 95 ms and holds probes 80 to 94, hence 15.
  EXPECT_EQ(points.back().start, 80 * kMillisecond);
  EXPECT_EQ(points.back().sent, 15u);
}

TEST(TimeSeries, AWithdrawnLossLeavesItsInterval) {
  TimeSeries series(10);
  series.Reset(kStart, kSecond);
  series.AddSent(kStart);
  series.AddLost(kStart);
  // A probe given up as lost can still be echoed; taking the loss back keeps it from counting
  // twice.
  series.WithdrawLost(kStart);
  series.AddReceived(kStart, kMillisecond);
  const auto points = series.Points();
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].lost, 0u);
  EXPECT_EQ(points[0].received, 1u);
}

TEST(TimeSeries, ResetEmptiesItAndRestoresTheResolution) {
  TimeSeries series(4);
  series.Reset(kStart, kMillisecond);
  // A probe at 50 ms does not fit in 4 points of 1 ms, so the interval has to widen before the
  // second Reset.
  series.AddSent(kStart + 50 * kMillisecond);
  series.Reset(kStart + kSecond, kMillisecond);
  EXPECT_TRUE(series.Points().empty());
  EXPECT_EQ(series.Interval(), kMillisecond);
}

}  // namespace
}  // namespace linktest
