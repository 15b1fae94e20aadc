/*
 * Setters that store a plot's caption, axes and series and report only real differences; axes and
 * series share one property, Property::PlotData.
 */
#include "platform/forms/plot.h"

#include <utility>

#include "platform/forms/set_if_different.h"

namespace forms {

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
