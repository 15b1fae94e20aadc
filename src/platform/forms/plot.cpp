/*
 * Computes round tick steps for a plot's axes and stores the plot's caption, axes and series,
 * reporting a change only when the new value differs.
 */
#include "platform/forms/plot.h"

#include <cmath>
#include <utility>

#include "platform/forms/set_if_different.h"

namespace forms {

double RoundTickStep(double span, int mostIntervals) {
  if (!(span > 0) || !std::isfinite(span) || mostIntervals < 1) return 1;
  const double least = span / mostIntervals;
  // The power of ten at or below the least step: a span of 7 in 5 parts gives 1.4, decade 1, step
  // 2.
  const double decade = std::pow(10.0, std::floor(std::log10(least)));
  for (const double step : {1.0, 2.0, 5.0}) {
    // A hair of slack: 0.3 / 3 must be 0.1, not the next step for rounding's sake.
    if (step * decade >= least * (1 - 1e-9)) return step * decade;
  }
  // Reached when 5 decades fall short: 35 in 5 parts needs 7, so 10.
  return 10 * decade;
}

void Plot::SetCaption(const std::string& v) {
  if (SetIfDifferent(caption_, v)) Changed(Property::Caption);
}

void Plot::SetAxes(const PlotAxes& v) {
  if (SetIfDifferent(axes_, v)) Changed(Property::PlotData);
}

void Plot::SetSeries(std::vector<PlotSeries> v) {
  if (v == series_) return;
  series_ = std::move(v);
  Changed(Property::PlotData);
}

}  // namespace forms
