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

bool TextFits(const QWidget& widget, const QFont& font) {
  const std::optional<int> room = TextRoom(widget);
  return !room || *room <= 0 || TextHeight(widget, font) <= *room;
}

QFont FittedFont(const QWidget& widget, const QFont& wanted) {
  const std::optional<int> room = TextRoom(widget);
  if (!room || *room <= 0) return wanted;
  const int tallest = TextHeight(widget, wanted);
  if (tallest <= *room) return wanted;
  const int size = QFontInfo(wanted).pixelSize();
  const int smallest = static_cast<int>(std::ceil(size * kSmallestShare));
  const int largest = size - 1;
  if (largest < smallest) return wanted;
  // The answer is the largest size whose text fits. Each size tried loads a font engine of its
  // own, so rather than trying every size downwards the search starts where the text's height,
  // which grows about in step with the size, says the answer lies, and walks from there to the
  // boundary: usually two sizes instead of one per pixel given up.
  const auto fits = [&](int pixels) {
    return TextHeight(widget, AtPixelSize(wanted, pixels)) <= *room;
  };
  const int guess = std::clamp(static_cast<int>(static_cast<long long>(size) * *room / tallest),
                               smallest, largest);
  if (fits(guess)) {
    int pixels = guess;
    while (pixels < largest && fits(pixels + 1)) ++pixels;
    return AtPixelSize(wanted, pixels);
  }
  for (int pixels = guess - 1; pixels >= smallest; --pixels) {
    if (fits(pixels)) return AtPixelSize(wanted, pixels);
  }
  return wanted;
}

}  // namespace qtview
