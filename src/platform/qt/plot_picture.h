#pragma once
// What the plot part (pellow-plot.so, which links Qt Charts) is asked to draw: a model plot turned
// into Qt's types, its axes' ranges already chosen, so that the part only draws. The part is
// loaded when a plot first shows (see platform/parts/part_loader.h).

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <vector>

#include "platform/parts/part_loader.h"

class QWidget;

namespace qtview {

struct PlotPictureSeries {
  QString name;
  bool rightAxis = false;
  bool area = false;  // the area between the points and 0, filled; else a line
  QColor color;
  QList<QPointF> points;
};

struct PlotPicture {
  QString caption;
  QString bottomTitle, leftTitle, rightTitle;
  double firstX = 0, lastX = 1;
  double leftTop = 1, rightTop = 1;
  // The axes' ticks: at round multiples of these steps from 0, wherever a range begins.
  double bottomStep = 1, leftStep = 1, rightStep = 1;
  bool rightShown = false;
  std::vector<PlotPictureSeries> series;
};

// The part's entry table. A drawing keeps its series objects while the picture keeps the same
// series (names, axes and styles), so a refresh a few times a second costs one pass over the
// points.
struct PlotPartEntry {
  QWidget* (*createDrawing)(QWidget* parent);
  void (*showPicture)(QWidget& drawing, const PlotPicture& picture);
};

inline constexpr parts::PartSpec kPlotPart{"pellow-plot.so",    "The plot",      "libQt6Charts",
                                           "libQt6Charts.so.6", "libqt6charts6", 1};

}  // namespace qtview
