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
// A pixel of a 96-dpi screen.
constexpr double kTwipsPerReferencePixel = 15.0;
// What float noise may add to an exact number of pixels before it counts as one more.
constexpr double kRoundingSlack = 1e-6;

double ScreenDpi(bool horizontal) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 96.0;
  const double dpi = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
  return dpi > 0 ? dpi : 96.0;
}

// Rounded up to whole pixels of a 96-dpi screen, then to whole pixels of this one. A control
// made as large as its text must hold it once its own measures are rounded to pixels, or a label
// would wrap its last word onto a line it lacks. Rounding on the 96-dpi grid first keeps layouts
// built from text measures (the editor's width of "0" times a caption's length) in proportion to
// the same layouts at 96 dpi, as their twips are; rounding on this screen's grid alone would make
// a character 8 pixels wide at 96 dpi but 11 rather than 12 at 144. The measure on the 96-dpi
// grid is kept as it stands when the pixels it gives on this screen (rounded as a control's are)
// still hold the text: a font 16.3 pixels high at 96 dpi (17 pixels, 255 twips) is 24.5 pixels
// at 144 and shows in the 26 pixels of 255 twips there, while 26 pixels taken as the measure
// would add 5 twips to every row built from it.
forms::Twips RoundUpToPixels(double pixels, double twipsPerPixel) {
  const double reference =
      std::ceil(pixels * twipsPerPixel / kTwipsPerReferencePixel - kRoundingSlack) *
      kTwipsPerReferencePixel;
  if (static_cast<double>(std::lround(reference / twipsPerPixel)) >= pixels - kRoundingSlack) {
    return static_cast<forms::Twips>(reference);
  }
  return static_cast<forms::Twips>(std::ceil(reference / twipsPerPixel - kRoundingSlack) *
                                   twipsPerPixel);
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
  return RoundUpToPixels(widest, twipsPerPixelX_);
}

forms::Twips Metrics::TextHeight(const forms::Font& font, std::string_view text) {
  const QFontMetricsF fm(FontFor(font));
  const auto lines = 1 + std::count(text.begin(), text.end(), '\r');
  return RoundUpToPixels(fm.height(), twipsPerPixelY_) * static_cast<forms::Twips>(lines);
}

}  // namespace qtview
