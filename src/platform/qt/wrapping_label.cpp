#include "platform/qt/wrapping_label.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace qtview {

namespace {

// Lays the text out in lines of `width` pixels; returns the height they take.
qreal LayOut(QTextLayout& layout, const QString& text, const QFont& font, Qt::Alignment alignment,
             int width) {
  QString lines = text;
  // QTextLayout does not break a line at a newline character, only at the Unicode line separator.
  lines.replace(u'\n', QChar::LineSeparator);
  layout.setText(lines);
  layout.setFont(font);
  QTextOption option(alignment & Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  qreal height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width decides how much text the line takes, so it is set before the height is read and
    // the next line created.
    line.setLineWidth(width);
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return height;
}

}  // namespace

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
}

int WrappingLabel::heightForWidth(int width) const {
  QTextLayout layout;
  const QMargins margins = contentsMargins();
  const int inner = width - margins.left() - margins.right();
  // Rounded up so the last line keeps its bottom pixels: 40.2 becomes 41, before the margins are
  // added.
  return static_cast<int>(std::ceil(LayOut(layout, text(), font(), alignment(), inner))) +
         margins.top() + margins.bottom();
}

void WrappingLabel::SetUnderlined(int position) {
  if (underlined_ == position) return;
  underlined_ = position;
  update();
}

void WrappingLabel::paintEvent(QPaintEvent*) {
  const QRect area = contentsRect();
  QTextLayout layout;
  if (underlined_ >= 0 && underlined_ < text().size()) {
    QTextLayout::FormatRange range;
    range.start = underlined_;
    range.length = 1;
    range.format.setFontUnderline(true);
    layout.setFormats({range});
  }
  LayOut(layout, text(), font(), alignment(), area.width());
  QPainter painter(this);
  painter.setClipRect(area);
  painter.setPen(palette().color(foregroundRole()));
  layout.draw(&painter, area.topLeft());
}

}  // namespace qtview
