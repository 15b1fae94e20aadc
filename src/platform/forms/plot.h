#pragma once
// A plot of figures over one common horizontal axis: each series a line or a filled area against
// the left or the right vertical axis. The model holds the points and the axis titles; a view
// draws them and chooses the ranges (from 0 to a round figure above the largest value, or the
// fixed top a series' axis was given).

#include <optional>
#include <string>
#include <vector>

#include "platform/forms/control.h"

namespace forms {

struct PlotPoint {
  double x = 0;
  double y = 0;
  bool operator==(const PlotPoint&) const = default;
};

enum class PlotAxis { Left, Right };
enum class PlotStyle {
  Line,  // a line through the points
  Area,  // the area between the points and 0, filled
};

struct PlotSeries {
  std::string name;  // shown in the legend
  PlotAxis axis = PlotAxis::Left;
  PlotStyle style = PlotStyle::Line;
  Color color = Color::Rgb(0, 0, 192);
  std::vector<PlotPoint> points;  // in order of x
  bool operator==(const PlotSeries&) const = default;
};

struct PlotAxes {
  std::string bottomTitle;
  std::string leftTitle;
  std::string rightTitle;
  // A fixed top for a vertical axis; otherwise the view fits it to the values.
  std::optional<double> leftTop;
  std::optional<double> rightTop;
  bool operator==(const PlotAxes&) const = default;
};

// The distance between an axis's ticks: the smallest 1, 2 or 5 times a power of ten that splits
// span into at most mostIntervals parts, so that ticks at its multiples read as round figures
// (0.5, 1, 1.5 s rather than 0.05, 1.275, 2.5 s). 1 for a span that is not a positive number.
double RoundTickStep(double span, int mostIntervals = 5);

class Plot : public Control {
 public:
  Plot(Form& owner, std::string name, int index) : Control(owner, ControlKind::Plot, name, index) {}

  // What the plot shows, for a screen reader and as its heading.
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v);

  const PlotAxes& Axes() const { return axes_; }
  void SetAxes(const PlotAxes& v);

  // Replaces every series at once: a view redraws once per change, not once per series.
  const std::vector<PlotSeries>& Series() const { return series_; }
  void SetSeries(std::vector<PlotSeries> v);

 private:
  std::string caption_;
  PlotAxes axes_;
  std::vector<PlotSeries> series_;
};

}  // namespace forms
