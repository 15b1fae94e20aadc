/*
 * Gives Qt one rounding rule: 1.5 becomes 1, 1.75 becomes 2.
 */
#include "platform/qt/screen_scaling.h"

#include <QGuiApplication>

namespace qtview {

void PrepareScreenScaling() {
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
}

}  // namespace qtview
