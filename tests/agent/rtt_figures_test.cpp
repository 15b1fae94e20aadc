/*
 * Checks the sliding window of round-trip times: which samples still count at a given moment, how
 * percentiles are picked and how much memory is held. Times are passed in as nanoseconds, so no
 * test waits.
 */
#include <gtest/gtest.h>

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
  // The last slow sample is 61.1 s old here and the oldest fast one 60 s; the bound of 610 below
  // allows 10 samples beyond the 600 fast ones.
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
  // The samples span only 0.2 s, so age removes none and the cap alone limits the count.
  for (int i = 0; i < 200'000; ++i) fast.Add(i, kSecond + i * 1000);
  EXPECT_EQ(fast.Count(kSecond + 200'000 * 1000), RttWindow::kMaxSamples);
  EXPECT_LE(fast.MemoryBytes(), RttWindow::kMaxSamples * sizeof(float) + 1024);
}

}  // namespace
}  // namespace agent
