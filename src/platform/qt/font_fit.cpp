#include "platform/qt/font_fit.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <cmath>
#include <optional>

namespace qtview {

namespace {

// The smallest size a font is shrunk to, against the size asked for: enough for the tallest
// common fixed-pitch fonts (Noto Sans Mono's lines are a sixth taller than DejaVu's) to show the
// lines a control was designed for.
constexpr double kSmallestShare = 0.6;

// The height a widget leaves its text, or nothing for a widget that is not fitted.
std::optional<int> TextRoom(const QWidget& widget) {
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
    return label->contentsRect().height();
  }
  if (const auto* box = qobject_cast<const QCheckBox*>(&widget)) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).height();
  }
  if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).height();
  }
  if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    option.state |= QStyle::State_Sunken;
    return edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).height();
  }
  return std::nullopt;
}

// The height the widget's text takes in `font`: a label's lines as it wraps them in its width,
// one line for the others.
int TextHeight(const QWidget& widget, const QFont& font) {
  const QFontMetrics metrics(font);
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
    if (label->text().isEmpty()) return 0;
    const QRect room = label->contentsRect();
    return metrics
        .boundingRect(QRect(0, 0, std::max(1, room.width()), room.height()),
                      static_cast<int>(label->alignment() | Qt::TextWordWrap), label->text())
        .height();
  }
  return metrics.height();
}

QFont AtPixelSize(const QFont& font, int pixels) {
  QFont sized = font;
  sized.setPixelSize(pixels);
  return sized;
}

}  // namespace

QFont FittedFont(const QWidget& widget, const QFont& wanted) {
  const std::optional<int> room = TextRoom(widget);
  if (!room || *room <= 0 || TextHeight(widget, wanted) <= *room) return wanted;
  const int size = QFontInfo(wanted).pixelSize();
  const int smallest = static_cast<int>(std::ceil(size * kSmallestShare));
  for (int pixels = size - 1; pixels >= smallest; --pixels) {
    QFont smaller = AtPixelSize(wanted, pixels);
    if (TextHeight(widget, smaller) <= *room) return smaller;
  }
  return wanted;
}

}  // namespace qtview
