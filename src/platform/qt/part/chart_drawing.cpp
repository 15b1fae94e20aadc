// The plot part: the one place that links Qt Charts (see platform/qt/plot_picture.h). It draws
// the picture it is given as lines or filled areas over a bottom axis and one or two value axes.

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <vector>

#include "platform/qt/plot_picture.h"

namespace qtview {
namespace {

class ChartDrawing : public QChartView {
 public:
  explicit ChartDrawing(QWidget* parent)
      // Given its chart from the start: a chart view made without one makes a chart of its own,
      // which a later setChart would let go without deleting.
      : QChartView(new QChart, parent),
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
  }

  void Show(const PlotPicture& picture) {
    if (!SameShape(picture)) Rebuild(picture);
    for (std::size_t i = 0; i < picture.series.size(); ++i) {
      const PlotPictureSeries& series = picture.series[i];
      drawn_[i].line->replace(series.points);
      if (!series.area && drawn_[i].line->color() != series.color) {
        drawn_[i].line->setPen(QPen(series.color, 2));
      }
    }
    // Ticks at round multiples, wherever the range begins and ends.
    const auto range = [](QValueAxis* axis, double low, double high, double step) {
      axis->setRange(low, high);
      axis->setTickAnchor(0);
      axis->setTickInterval(step);
    };
    range(bottom_, picture.firstX, picture.lastX, picture.bottomStep);
    range(left_, 0, picture.leftTop, picture.leftStep);
    range(right_, 0, picture.rightTop, picture.rightStep);
    right_->setVisible(picture.rightShown);
    bottom_->setTitleText(picture.bottomTitle);
    left_->setTitleText(picture.leftTitle);
    right_->setTitleText(picture.rightTitle);
    chart()->setTitle(picture.caption);
  }

 private:
  struct Drawn {
    bool rightAxis;
    bool area;
    QLineSeries* line;             // the points (an area's upper edge)
    QAbstractSeries* shownSeries;  // what the chart holds: the line or the area over it
  };

  // Whether the drawn series are the picture's, up to their points.
  bool SameShape(const PlotPicture& picture) const {
    if (picture.series.size() != drawn_.size()) return false;
    for (std::size_t i = 0; i < drawn_.size(); ++i) {
      const PlotPictureSeries& series = picture.series[i];
      if (series.rightAxis != drawn_[i].rightAxis || series.area != drawn_[i].area) return false;
      if (drawn_[i].shownSeries->name() != series.name) return false;
    }
    return true;
  }

  void Rebuild(const PlotPicture& picture) {
    QChart* chart = this->chart();
    chart->removeAllSeries();  // deletes them
    drawn_.clear();
    for (const PlotPictureSeries& series : picture.series) {
      auto* line = new QLineSeries;
      QAbstractSeries* shown = line;
      if (series.area) {
        auto* area = new QAreaSeries(line);  // the base is 0
        line->setParent(area);               // the line goes with the area
        QColor fill = series.color;
        fill.setAlpha(96);
        area->setBrush(fill);
        area->setPen(QPen(series.color, 1));
        shown = area;
      } else {
        line->setPen(QPen(series.color, 2));
      }
      shown->setName(series.name);
      chart->addSeries(shown);
      shown->attachAxis(bottom_);
      shown->attachAxis(series.rightAxis ? right_ : left_);
      drawn_.push_back(Drawn{series.rightAxis, series.area, line, shown});
    }
  }

  QValueAxis* bottom_;
  QValueAxis* left_;
  QValueAxis* right_;
  std::vector<Drawn> drawn_;
};

QWidget* CreateDrawing(QWidget* parent) { return new ChartDrawing(parent); }

void ShowPicture(QWidget& drawing, const PlotPicture& picture) {
  static_cast<ChartDrawing&>(drawing).Show(picture);
}

}  // namespace
}  // namespace qtview

extern "C" __attribute__((visibility("default"))) const void* pellow_part_entry(int version) {
  static const qtview::PlotPartEntry entry{&qtview::CreateDrawing, &qtview::ShowPicture};
  return version == qtview::kPlotPart.version ? &entry : nullptr;
}
