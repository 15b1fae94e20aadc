#pragma once
// The Qt Charts picture of a model plot: its series as lines or filled areas over a bottom axis
// and one or two value axes, redrawn whenever the model's data changes (the series objects are
// kept and refilled while the plot keeps the same series, so a refresh a few times a second
// costs one pass over the points).

#include <QChartView>
#include <vector>

#include "platform/forms/plot.h"

class QAbstractSeries;
class QLineSeries;
class QValueAxis;

namespace qtview {

class PlotWidget : public QChartView {
 public:
  PlotWidget(const forms::Plot& plot, QWidget* parent);

  // The model's series and axes, drawn again.
  void ShowData();

 private:
  struct Drawn {
    forms::PlotAxis axis;
    forms::PlotStyle style;
    QLineSeries* line;             // the points (an area's upper edge)
    QAbstractSeries* shownSeries;  // what the chart holds: the line or the area over it
  };
  // Whether the drawn series are the model's, up to their points.
  bool SameShape() const;
  void Rebuild();
  void FitAxes();

  const forms::Plot& plot_;
  QValueAxis* bottom_;
  QValueAxis* left_;
  QValueAxis* right_;
  std::vector<Drawn> drawn_;
};

// The top of a value axis for values up to `largest`: 1, 2 or 5 times a power of ten, at least
// the smallest such figure above it (so a line at the top is not drawn on the frame).
double RoundAxisTop(double largest);

}  // namespace qtview
