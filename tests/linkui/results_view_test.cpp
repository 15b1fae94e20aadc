// The results as the window's columns show them and the plot's series.

#include "linkui/results_view.h"

#include <gtest/gtest.h>

namespace linkui {
namespace {

// Fills one result with numbers that check each other and compares whole columns, so a changed
// label, unit or padding fails here. Lines within a column are parted by \r.
TEST(ResultColumns, LineUpNamesAndValuesInThreeColumns) {
  linktest::LinkResults r;
  r.state = linktest::RunState::kFinished;
  r.sent = 1000;
  r.received = 990;
  r.lost = 10;
  r.lossPercent = 1;
  r.late = 2;
  r.duplicates = 1;
  r.reordered = 3;
  r.rtt.count = 990;
  r.rtt.minNs = 31'000;
  r.rtt.meanNs = 45'600;
  r.rtt.medianNs = 43'000;
  r.rtt.p90Ns = 61'000;
  r.rtt.p99Ns = 90'000;
  r.rtt.p99_9Ns = 150'000;
  r.rtt.p99_99Ns = 200'000;
  r.rtt.maxNs = 210'000;
  r.rtt.stddevNs = 12'400;
  r.rtt.jitterNs = 5'250;
  // Byte rates are shown as kilobits: 64,000 bytes/s times 8 is 512.0 kbit/s, and 63,552 times 8
  // is 508,416 bits, shown as 508.4.
  r.probesOutPerSecond = 1000;
  r.bytesOutPerSecond = 64'000;
  r.echoesBackPerSecond = 993;
  r.bytesBackPerSecond = 63'552;
  r.elapsedNs = 2'500'000'000;
  // Taken before the optional values below are set, so the last check can show that the sync lines
  // are absent without them.
  const auto columns = ResultColumns(r);
  EXPECT_EQ(columns[0],
            "Sent        1000\rReceived    990\rLost        10 (1.00 %)\rLate        2\r"
            "Duplicates  1\rReordered   3\rIn flight   0");
  EXPECT_EQ(columns[1],
            "Round trip min  0.031 ms\rRound trip mean 0.046 ms\rMedian          0.043 ms\r"
            "90th percentile 0.061 ms\r99th percentile 0.090 ms\r99.9th          0.150 ms\r"
            "99.99th         0.200 ms\rRound trip max  0.210 ms\rStd deviation   0.012 ms\r"
            "Jitter          0.005 ms");
  // What the system dropped before it was read, only once there is any.
  r.systemDropped = 41750;
  EXPECT_EQ(ResultColumns(r)[0],
            "Sent        1000\rReceived    990\rLost        10 (1.00 %)\rLate        2\r"
            "Duplicates  1\rReordered   3\rIn flight   0\rDropped by the system 41750");
  // Back to zero, or the dropped line would also stand in the next expected text.
  r.systemDropped = 0;
  // STAMP toward a stateful reflector: the loss each way below the counts.
  r.lostForward = 6;
  // The two ways add up to the 10 lost above.
  r.lostBackward = 4;
  EXPECT_EQ(ResultColumns(r)[0],
            "Sent        1000\rReceived    990\rLost        10 (1.00 %)\rLate        2\r"
            "Duplicates  1\rReordered   3\rIn flight   0\rLost there  6\rLost back   4");
  // One-way delays where both clocks said they are synchronised.
  r.forward.count = r.backward.count = 990;
  r.forward.medianNs = 21'000;
  r.backward.medianNs = 22'000;
  EXPECT_EQ(ResultColumns(r)[2],
            "Probes out    1000.0 /s\rOut           512.0 kbit/s\rEchoes back   993.0 /s\r"
            "Back          508.4 kbit/s\rIgnored       0\rSend failures 0\rElapsed       2.5 s\r"
            "There (sync)  0.021 ms\rBack (sync)   0.022 ms");
  EXPECT_EQ(columns[2],
            "Probes out    1000.0 /s\rOut           512.0 kbit/s\rEchoes back   993.0 /s\r"
            "Back          508.4 kbit/s\rIgnored       0\rSend failures 0\rElapsed       2.5 s");
}

TEST(ResultColumns, NoRoundTripYetShowsDashes) {
  // 17 characters reach just past the label and its two blanks, to the dash.
  const auto columns = ResultColumns(linktest::LinkResults{});
  EXPECT_EQ(columns[1].substr(0, 17), "Round trip min  -");
}

TEST(PlotSeries, RoundTripsWhereEchoesCameAndLossWhereProbesWereDecided) {
  // Intervals of 100 ms: one with echoes and losses, one with nothing decided, one with everything
  // lost.
  const linktest::SeriesPoint points[] = {
      {0, 100'000'000, 100, 90, 10, 20'000, 40'000, 90'000},
      {100'000'000, 100'000'000, 100, 0, 0, 0, 0, 0},  // all still in flight
      {200'000'000, 100'000'000, 100, 0, 100, 0, 0, 0},
  };
  const auto series = PlotSeriesOf(points);
  ASSERT_EQ(series.size(), 3u);
  EXPECT_EQ(series[0].name, kMaxSeries);
  // The point sits in the middle of its interval, in seconds, with its value in milliseconds: 0 to
  // 100 ms gives 0.05, and 90,000 ns gives 0.09. The other two intervals had no echoes and add no
  // point.
  EXPECT_EQ(series[0].points, (std::vector<forms::PlotPoint>{{0.05, 0.09}}));
  EXPECT_EQ(series[1].points, (std::vector<forms::PlotPoint>{{0.05, 0.04}}));
  EXPECT_EQ(series[2].name, kLossSeries);
  EXPECT_EQ(series[2].axis, forms::PlotAxis::Right);
  // 10 of 100 lost is 10 %. The undecided interval is left out rather than drawn as 0 %, and the
  // third, centred on 0.25 s, is at 100 %.
  EXPECT_EQ(series[2].points, (std::vector<forms::PlotPoint>{{0.05, 10}, {0.25, 100}}));
  EXPECT_EQ(PlotAxesOf(series).rightTop, 100.0) << "a loss above half: the axis to 100 %";
  // The first interval alone peaks at 10 %, which leaves the top of the right axis unset.
  EXPECT_EQ(PlotAxesOf(PlotSeriesOf(std::span(points, 1))).rightTop, std::nullopt);
}

}  // namespace
}  // namespace linkui
