#pragma once
// A link test's figures as the window shows them: three columns of name and value, lined up in
// the window's fixed-pitch font, and the plot's series (round trip and loss over the run).

#include <array>
#include <span>
#include <string>
#include <vector>

#include "linktest/probe_engine.h"
#include "platform/forms/plot.h"

namespace linkui {

// The counts (with the loss by direction when STAMP gives it); the round-trip times with their
// percentiles and spread; the rates each way and what did not count (and the one-way delays,
// medians, marked "(sync)", when both ends' clocks were synchronised). Lines broken by
// a lone CR, each a name padded to a fixed width and the value: "Lost          3 (0.30 %)".
std::array<std::string, 3> ResultColumns(const linktest::LinkResults& results);

// Figures at their widest, which the columns are made wide enough for: counts of ten digits
// (the system's drop count is a 32-bit counter; four billion probes is half a day at 100,000 a
// second), the loss split by direction, round trips up to the longest timeout the box takes,
// the rates of a fast link and the one-way delays.
linktest::LinkResults WidestResults();

// Per point of the series, over its middle in seconds from the start: the mean and the largest
// round trip in ms of the echoes in time (points without one are left out), and the share of
// the probes decided that were lost, in % (points with none decided are left out).
std::vector<forms::PlotSeries> PlotSeriesOf(std::span<const linktest::SeriesPoint> series);
// The titles, and for a loss above 50 % the loss axis up to 100 % (a view's round figure above
// it would be 200); smaller losses get an axis fitted to them, so that 0.3 % still shows.
forms::PlotAxes PlotAxesOf(const std::vector<forms::PlotSeries>& series);

// The names of the plot's series, in the order PlotSeriesOf gives them.
inline constexpr const char* kMeanSeries = "Round trip, mean (ms)";
inline constexpr const char* kMaxSeries = "Round trip, max (ms)";
inline constexpr const char* kLossSeries = "Lost (%)";

}  // namespace linkui
