#pragma once
// The rate graph's figures: datagrams a second and bits a second, in and out, over a span of
// time ending now, in buckets of one second (a tenth when zoomed in), from a log's rate history.

#include <cstdint>
#include <vector>

#include "capture/rate_history.h"
#include "platform/forms/plot.h"

namespace rateswindow {

// How much of the history the graph shows, zoomed out to in.
struct RateSpan {
  std::int64_t spanNs;
  std::int64_t bucketNs;
  const char* text;  // for the status line
};
inline constexpr RateSpan kRateSpans[] = {
    {600'000'000'000, 1'000'000'000, "the last 10 minutes, by the second"},
    {60'000'000'000, 1'000'000'000, "the last minute, by the second"},
    {10'000'000'000, 100'000'000, "the last 10 seconds, by the tenth of a second"},
};
inline constexpr int kRateSpanCount = 3;

// The four series (datagrams in and out on the left axis, bits in and out on the right), x in
// seconds from the history's first datagram; the buckets of [nowNs - span, nowNs]. No points
// before the first datagram.
std::vector<forms::PlotSeries> RateSeries(const capture::RateHistory& history, std::int64_t nowNs,
                                          const RateSpan& span);

forms::PlotAxes RateAxes();

}  // namespace rateswindow
