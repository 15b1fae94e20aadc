#include "platform/qt/metrics.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "platform/qt/qt_text.h"

namespace qtview {

namespace {

constexpr double kTwipsPerInch = 1440.0;

double ScreenDpi(bool horizontal) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 96.0;
  const double dpi = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
  return dpi > 0 ? dpi : 96.0;
}

}  // namespace

Metrics::Metrics() : Metrics(ScreenDpi(true), ScreenDpi(false)) {
  hasTerminal_ = QFontDatabase::families().contains(QStringLiteral("Terminal"));
}

Metrics::Metrics(double dpiX, double dpiY)
    : twipsPerPixelX_(kTwipsPerInch / dpiX), twipsPerPixelY_(kTwipsPerInch / dpiY) {}

int Metrics::ToPixelsX(forms::Twips twips) const {
  return static_cast<int>(std::lround(twips / twipsPerPixelX_));
}

int Metrics::ToPixelsY(forms::Twips twips) const {
  return static_cast<int>(std::lround(twips / twipsPerPixelY_));
}

forms::Twips Metrics::ToTwipsX(int pixels) const {
  return static_cast<forms::Twips>(pixels * twipsPerPixelX_);
}

forms::Twips Metrics::ToTwipsY(int pixels) const {
  return static_cast<forms::Twips>(pixels * twipsPerPixelY_);
}

QRect Metrics::ToPixels(forms::Twips left, forms::Twips top, forms::Twips width,
                        forms::Twips height) const {
  return QRect(ToPixelsX(left), ToPixelsY(top), ToPixelsX(width), ToPixelsY(height));
}

QFont Metrics::FontFor(const forms::Font& font) const {
  QFont qfont;
  if (font.name == "Terminal" && !hasTerminal_) {
    qfont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  } else {
    qfont = QFont(ToQt(font.name));
    qfont.setStyleHint(QFont::TypeWriter);
  }
  qfont.setPointSizeF(font.pointSize > 0 ? font.pointSize : 9.0);
  qfont.setBold(font.bold);
  return qfont;
}

forms::Twips Metrics::TextWidth(const forms::Font& font, std::string_view text) {
  const QFontMetricsF fm(FontFor(font));
  double widest = 0;
  const QStringList lines = LabelText(text).split(u'\n');
  for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
  // Whole pixels, rounded up: a control made as wide as its text must hold it once its own
  // measures are rounded to pixels, or a label would wrap its last word onto a line it lacks.
  return static_cast<forms::Twips>(std::ceil(widest) * twipsPerPixelX_);
}

forms::Twips Metrics::TextHeight(const forms::Font& font, std::string_view text) {
  const QFontMetricsF fm(FontFor(font));
  const auto lines = 1 + std::count(text.begin(), text.end(), '\r');
  return static_cast<forms::Twips>(std::ceil(fm.height()) * static_cast<double>(lines) *
                                   twipsPerPixelY_);
}

}  // namespace qtview
