#pragma once
// The picture of a model plot. Qt Charts draws it, from the plot part that is loaded when a plot
// first shows (plot_picture.h): a window with a plot costs nothing of Qt Charts until it opens.
// Without the part or its library the plot's place shows why, and the window works as ever.

#include <QWidget>

#include "platform/forms/plot.h"
#include "platform/qt/plot_picture.h"

class QLabel;

namespace qtview {

class PlotWidget : public QWidget {
 public:
  // The part comes from `parts`, the process's loader unless told.
  PlotWidget(const forms::Plot& plot, QWidget* parent, parts::PartLoader* parts = nullptr);

  // The model's series and axes, drawn again (once the drawing exists).
  void ShowData();

  // The chart that draws the plot; null until the plot first shows, or when it cannot be drawn.
  QWidget* Drawing() const { return drawing_; }
  // Why the plot cannot be drawn; empty while it can (or has not shown yet).
  const QString& Failure() const { return failure_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LoadDrawing();

  const forms::Plot& plot_;
  parts::PartLoader& parts_;
  const PlotPartEntry* part_ = nullptr;
  QWidget* drawing_ = nullptr;
  QLabel* message_ = nullptr;
  QString failure_;
  bool loaded_ = false;
};

// What the plot shows, in Qt's types, with the ranges of its axes.
PlotPicture PictureOf(const forms::Plot& plot);

// The top of a value axis for values up to `largest`: 1, 2 or 5 times a power of ten, at least
// the smallest such figure above it (so a line at the top is not drawn on the frame).
double RoundAxisTop(double largest);

}  // namespace qtview
