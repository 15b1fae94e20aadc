#include "platform/qt/plot_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAreaSeries>
#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "platform/qt/palette_colors.h"
#include "platform/qt/qt_text.h"

namespace qtview {

double RoundAxisTop(double largest) {
  if (!(largest > 0) || !std::isfinite(largest)) return 1;
  const double decade = std::pow(10.0, std::floor(std::log10(largest)));
  for (const double step : {1.0, 2.0, 5.0, 10.0}) {
    if (largest < step * decade) return step * decade;
  }
  return 10 * decade;
}

namespace {

// A screen reader hears a plot as a picture with its name, not as the scroll area a chart view
// is made of.
QAccessibleInterface* PlotAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String("QChartView") || !object->isWidgetType()) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
}

}  // namespace

PlotWidget::PlotWidget(const forms::Plot& plot, QWidget* parent)
    // Given its chart from the start: a chart view made without one makes a chart of its own,
    // which a later setChart would let go without deleting.
    : QChartView(new QChart, parent),
      plot_(plot),
      bottom_(new QValueAxis),
      left_(new QValueAxis),
      right_(new QValueAxis) {
  QChart* chart = this->chart();  // the view owns the chart, the chart its axes and series
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->setMargins(QMargins(4, 4, 4, 4));
  chart->setBackgroundRoundness(0);
  chart->addAxis(bottom_, Qt::AlignBottom);
  chart->addAxis(left_, Qt::AlignLeft);
  chart->addAxis(right_, Qt::AlignRight);
  for (QValueAxis* axis : {bottom_, left_, right_}) {
    axis->setLabelFormat(QStringLiteral("%g"));
    axis->setTickType(QValueAxis::TicksDynamic);
  }
  setRenderHint(QPainter::Antialiasing);
  setFocusPolicy(Qt::NoFocus);
  [[maybe_unused]] static const bool accessible = [] {
    QAccessible::installFactory(PlotAccessible);
    return true;
  }();
  ShowData();
}

bool PlotWidget::SameShape() const {
  const auto& series = plot_.Series();
  if (series.size() != drawn_.size()) return false;
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (series[i].axis != drawn_[i].axis || series[i].style != drawn_[i].style) return false;
    if (drawn_[i].shownSeries->name() != ToQt(series[i].name)) return false;
  }
  return true;
}

void PlotWidget::Rebuild() {
  QChart* chart = this->chart();
  chart->removeAllSeries();  // deletes them
  drawn_.clear();
  for (const forms::PlotSeries& series : plot_.Series()) {
    auto* line = new QLineSeries;
    QAbstractSeries* shown = line;
    const QColor color = ToQColor(series.color);
    if (series.style == forms::PlotStyle::Area) {
      auto* area = new QAreaSeries(line);  // the base is 0
      line->setParent(area);               // the line goes with the area
      QColor fill = color;
      fill.setAlpha(96);
      area->setBrush(fill);
      area->setPen(QPen(color, 1));
      shown = area;
    } else {
      line->setPen(QPen(color, 2));
    }
    shown->setName(ToQt(series.name));
    chart->addSeries(shown);
    shown->attachAxis(bottom_);
    shown->attachAxis(series.axis == forms::PlotAxis::Right ? right_ : left_);
    drawn_.push_back(Drawn{series.axis, series.style, line, shown});
  }
}

void PlotWidget::FitAxes() {
  double firstX = 0, lastX = 0, leftMax = 0, rightMax = 0;
  bool anyX = false, anyRight = false;
  for (const forms::PlotSeries& series : plot_.Series()) {
    anyRight = anyRight || series.axis == forms::PlotAxis::Right;
    for (const forms::PlotPoint& p : series.points) {
      firstX = anyX ? std::min(firstX, p.x) : p.x;
      lastX = anyX ? std::max(lastX, p.x) : p.x;
      anyX = true;
      double& top = series.axis == forms::PlotAxis::Right ? rightMax : leftMax;
      top = std::max(top, p.y);
    }
  }
  if (!anyX || lastX <= firstX) lastX = firstX + 1;
  // Ticks at round multiples, wherever the range begins and ends.
  const auto range = [](QValueAxis* axis, double low, double high) {
    axis->setRange(low, high);
    axis->setTickAnchor(0);
    axis->setTickInterval(forms::RoundTickStep(high - low));
  };
  range(bottom_, firstX, lastX);
  const forms::PlotAxes& axes = plot_.Axes();
  range(left_, 0, axes.leftTop.value_or(RoundAxisTop(leftMax)));
  range(right_, 0, axes.rightTop.value_or(RoundAxisTop(rightMax)));
  right_->setVisible(anyRight);
  bottom_->setTitleText(ToQt(axes.bottomTitle));
  left_->setTitleText(ToQt(axes.leftTitle));
  right_->setTitleText(ToQt(axes.rightTitle));
}

void PlotWidget::ShowData() {
  if (!SameShape()) Rebuild();
  const auto& series = plot_.Series();
  for (std::size_t i = 0; i < series.size(); ++i) {
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(series[i].points.size()));
    for (const forms::PlotPoint& p : series[i].points) points.append(QPointF(p.x, p.y));
    drawn_[i].line->replace(points);
    const QColor color = ToQColor(series[i].color);
    if (series[i].style == forms::PlotStyle::Line && drawn_[i].line->color() != color) {
      drawn_[i].line->setPen(QPen(color, 2));
    }
  }
  FitAxes();
  chart()->setTitle(ToQt(plot_.Caption()));
}

}  // namespace qtview
