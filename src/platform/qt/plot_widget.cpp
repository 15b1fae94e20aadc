/*
 * Turns a model plot into a picture in Qt's types and hands it to a drawing made by a separately
 * loaded part. The first show event makes the one attempt to load that part, which ends in a child
 * drawing or a child label, and a resize fits whichever exists to the widget. Every refresh
 * rebuilds the whole picture from the model. The plot and the loader are held by reference, so
 * both must outlive the widget.
 */
#include "platform/qt/plot_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QResizeEvent>
#include <QShowEvent>
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/qt/palette_colors.h"
#include "platform/qt/qt_text.h"

namespace qtview {

// Takes the first step strictly above the value within its decade: 37 has decade 10, passes 10 and
// 20 and gives 50, while exactly 50 gives 100. Zero, negative, NaN and infinite values give 1 and
// never reach log10.
double RoundAxisTop(double largest) {
  if (!(largest > 0) || !std::isfinite(largest)) return 1;
  const double decade = std::pow(10.0, std::floor(std::log10(largest)));
  for (const double step : {1.0, 2.0, 5.0, 10.0}) {
    if (largest < step * decade) return step * decade;
  }
  // Reached only when rounding in log10 or pow leaves the decade too small.
  return 10 * decade;
}

PlotPicture PictureOf(const forms::Plot& plot) {
  PlotPicture picture;
  picture.caption = ToQt(plot.Caption());
  const forms::PlotAxes& axes = plot.Axes();
  picture.bottomTitle = ToQt(axes.bottomTitle);
  picture.leftTitle = ToQt(axes.leftTitle);
  picture.rightTitle = ToQt(axes.rightTitle);
  // The maxima start at 0, so an axis with no points, or only negative values, gets the top 1
  // unless the model sets one.
  double firstX = 0, lastX = 0, leftMax = 0, rightMax = 0;
  bool anyX = false;
  for (const forms::PlotSeries& series : plot.Series()) {
    PlotPictureSeries& shown = picture.series.emplace_back();
    shown.name = ToQt(series.name);
    shown.rightAxis = series.axis == forms::PlotAxis::Right;
    shown.area = series.style == forms::PlotStyle::Area;
    shown.color = ToQColor(series.color);
    shown.points.reserve(static_cast<qsizetype>(series.points.size()));
    picture.rightShown = picture.rightShown || shown.rightAxis;
    for (const forms::PlotPoint& p : series.points) {
      shown.points.append(QPointF(p.x, p.y));
      firstX = anyX ? std::min(firstX, p.x) : p.x;
      lastX = anyX ? std::max(lastX, p.x) : p.x;
      anyX = true;
      double& top = shown.rightAxis ? rightMax : leftMax;
      top = std::max(top, p.y);
    }
  }
  // Keeps the range from having no width: points only at x = 5 give 5 to 6, no points give 0 to 1.
  if (!anyX || lastX <= firstX) lastX = firstX + 1;
  picture.firstX = firstX;
  picture.lastX = lastX;
  picture.leftTop = axes.leftTop.value_or(RoundAxisTop(leftMax));
  picture.rightTop = axes.rightTop.value_or(RoundAxisTop(rightMax));
  picture.bottomStep = forms::RoundTickStep(lastX - firstX);
  picture.leftStep = forms::RoundTickStep(picture.leftTop);
  picture.rightStep = forms::RoundTickStep(picture.rightTop);
  return picture;
}

namespace {

// A screen reader hears a plot as a picture with its name.
QAccessibleInterface* PlotAccessible(const QString& className, QObject* object) {
  // PlotWidget declares no Q_OBJECT, so Qt reports its class as QWidget and the cast has to tell
  // it apart. Null leaves the object to Qt's other factories.
  if (className != QLatin1String("QWidget") || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (dynamic_cast<PlotWidget*>(widget) == nullptr) return nullptr;
  return new QAccessibleWidget(widget, QAccessible::Graphic);
}

}  // namespace

PlotWidget::PlotWidget(const forms::Plot& plot, QWidget* parent, parts::PartLoader* parts)
    : QWidget(parent), plot_(plot), parts_(parts != nullptr ? *parts : parts::ProgramParts()) {
  setFocusPolicy(Qt::NoFocus);
  [[maybe_unused]] static const bool accessible = [] {
    QAccessible::installFactory(PlotAccessible);
    return true;
  }();
}

void PlotWidget::ShowData() {
  if (drawing_ != nullptr) part_->showPicture(*drawing_, PictureOf(plot_));
}

void PlotWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!loaded_) LoadDrawing();
}

void PlotWidget::LoadDrawing() {
  // Set before the attempt, so a failed load is not repeated at the next show.
  loaded_ = true;
  std::string failure;
  part_ = parts_.Load<PlotPartEntry>(kPlotPart, failure);
  if (part_ == nullptr) {
    failure_ = ToQt(failure);
    message_ = new QLabel(failure_, this);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    message_->setGeometry(rect());
    message_->show();
    return;
  }
  drawing_ = part_->createDrawing(this);
  drawing_->setFocusPolicy(Qt::NoFocus);
  drawing_->setGeometry(rect());
  ShowData();
  // A child created once its parent is visible stays hidden until shown explicitly.
  drawing_->show();
}

void PlotWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (drawing_ != nullptr) drawing_->setGeometry(rect());
  if (message_ != nullptr) message_->setGeometry(rect());
}

}  // namespace qtview
