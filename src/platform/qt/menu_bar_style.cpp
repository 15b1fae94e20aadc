/*
 * Widens the room around menu bar entries through a proxy style installed on the bar, which takes
 * the base style's size and scales only the part beyond the contents.
 */
#include "platform/qt/menu_bar_style.h"

#include <QMenuBar>
#include <QProxyStyle>
#include <cmath>

namespace qtview {

namespace {

constexpr double kReferenceDpi = 96.0;

class ScaledMenuBarStyle : public QProxyStyle {
 public:
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                         const QWidget* widget) const override {
    const QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
    if (type != CT_MenuBarItem || widget == nullptr) return size;
    const double scale = widget->logicalDpiY() / kReferenceDpi;
    if (scale <= 1.0) return size;
    // Contents of 40 by 16 in a size of 48 by 21 leave 8 by 5; at 144 dpi that becomes 12 by 8
    // (7.5 rounds up), so the entry is 52 by 24.
    const QSize room = size - contents;
    return contents + QSize(static_cast<int>(std::lround(room.width() * scale)),
                            static_cast<int>(std::lround(room.height() * scale)));
  }
};

}  // namespace

void ScaleMenuBarWithScreen(QMenuBar& bar) {
  if (dynamic_cast<ScaledMenuBarStyle*>(bar.style()) != nullptr) return;
  // The bar does not own its style: the style is its child and goes with it.
  auto* style = new ScaledMenuBarStyle;
  style->setParent(&bar);
  bar.setStyle(style);
}

}  // namespace qtview
