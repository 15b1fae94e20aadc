#pragma once
// Twips and pixels at the screen's logical resolution, the model's fonts as Qt fonts, and text
// measurement with the real metrics of those fonts.

#include <QFont>
#include <QRect>
#include <string_view>

#include "platform/forms/services.h"
#include "platform/forms/types.h"

namespace qtview {

class Metrics : public forms::TextMetrics {
 public:
  // Reads the logical resolution of the primary screen; needs the application object.
  Metrics();
  // A resolution given, for tests of the conversions.
  Metrics(double dpiX, double dpiY);

  int ToPixelsX(forms::Twips twips) const;
  int ToPixelsY(forms::Twips twips) const;
  forms::Twips ToTwipsX(int pixels) const;
  forms::Twips ToTwipsY(int pixels) const;
  QRect ToPixels(forms::Twips left, forms::Twips top, forms::Twips width,
                 forms::Twips height) const;

  // "Terminal" where the system has it; otherwise the system's fixed-pitch font, at the size
  // asked for.
  QFont FontFor(const forms::Font& font) const;

  forms::Twips TextWidth(const forms::Font& font, std::string_view text) override;
  forms::Twips TextHeight(const forms::Font& font, std::string_view text) override;

 private:
  double twipsPerPixelX_;
  double twipsPerPixelY_;
  bool hasTerminal_ = false;
};

}  // namespace qtview
