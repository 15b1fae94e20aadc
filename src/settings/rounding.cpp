/*
 * Rounds first and limits to the target type afterwards, so the final cast sees only values that
 * fit.
 */
#include "settings/rounding.h"

#include <cmath>
#include <limits>

namespace settings {
namespace {

template <class T>
T Clamped(double value) {
  // NaN would fail both range comparisons below and reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  const double whole = RoundHalfToEven(value);
  if (whole <= std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
  if (whole >= std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
  return static_cast<T>(whole);
}

}  // namespace

double RoundHalfToEven(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;
  if (fraction > 0.5) return below + 1;
  if (fraction < 0.5) return below;
  // For 2.5 below is 2, which is even and stays; for -2.5 it is -3, so the result is -2.
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

int16_t Round16(double value) { return Clamped<int16_t>(value); }
int RoundToInt(double value) { return Clamped<int>(value); }

}  // namespace settings
