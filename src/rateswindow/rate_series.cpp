/*
 * Turns a rate history into the plot's four series, in and out, as per-second figures. The series
 * are set up first with their titles, axes and colours, then each bucket of the visible span adds
 * one point to all four, so they share the same x values. An empty history returns the series with
 * no points.
 */
#include "rateswindow/rate_series.h"

#include <algorithm>

namespace rateswindow {

std::vector<forms::PlotSeries> RateSeries(const capture::RateHistory& history, std::int64_t nowNs,
                                          const RateSpan& span) {
  std::vector<forms::PlotSeries> series(4);
  series[0] = {"Datagrams in/s",
               forms::PlotAxis::Left,
               forms::PlotStyle::Line,
               forms::Color::Rgb(0, 0, 192),
               {}};
  series[1] = {"Datagrams out/s",
               forms::PlotAxis::Left,
               forms::PlotStyle::Line,
               forms::Color::Rgb(0, 144, 0),
               {}};
  series[2] = {"Bits in/s",
               forms::PlotAxis::Right,
               forms::PlotStyle::Line,
               forms::Color::Rgb(192, 96, 0),
               {}};
  series[3] = {"Bits out/s",
               forms::PlotAxis::Right,
               forms::PlotStyle::Line,
               forms::Color::Rgb(144, 0, 144),
               {}};
  if (history.Empty()) return series;
  // Early in a log the span reaches back past the first datagram, so it is cut there and x never
  // starts below zero.
  const std::int64_t from = std::max(nowNs - span.spanNs, history.FirstNs());
  const double seconds = static_cast<double>(span.bucketNs) / 1e9;
  for (const capture::RateBucket& bucket : history.Buckets(from, nowNs, span.bucketNs)) {
    // A bucket is drawn at its end: the rate of the second (or tenth) that ended there.
    const double x = static_cast<double>(bucket.startNs + span.bucketNs - history.FirstNs()) / 1e9;
    // Counts become rates by dividing by the bucket's length: 5 datagrams in a tenth of a second
    // plot as 50 a second.
    series[0].points.push_back({x, static_cast<double>(bucket.inDatagrams) / seconds});
    series[1].points.push_back({x, static_cast<double>(bucket.outDatagrams) / seconds});
    series[2].points.push_back({x, static_cast<double>(bucket.inBytes) * 8 / seconds});
    series[3].points.push_back({x, static_cast<double>(bucket.outBytes) * 8 / seconds});
  }
  return series;
}

forms::PlotAxes RateAxes() {
  forms::PlotAxes axes;
  axes.bottomTitle = "Time (s)";
  axes.leftTitle = "Datagrams/s";
  axes.rightTitle = "Bits/s";
  return axes;
}

}  // namespace rateswindow
