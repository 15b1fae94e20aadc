/*
 * Rounds doubles to whole numbers, stopping at the target type's limits instead of overflowing.
 */
#include "editor/rounding.h"

#include <cmath>
#include <limits>

namespace editor {
namespace {

double HalfEven(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;
  if (fraction > 0.5) return below + 1;
  if (fraction < 0.5) return below;
  // An exact half: 2.5 gives 2, and -2.5, whose floor is -3, gives -2.
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

template <class T>
T Clamped(double value) {
  // NaN would fail both limit tests below and reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  const double whole = HalfEven(value);
  if (whole <= std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
  if (whole >= std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
  return static_cast<T>(whole);
}

}  // namespace

int16_t Round16(double value) { return Clamped<int16_t>(value); }
int RoundHalfEven(double value) { return Clamped<int>(value); }

}  // namespace editor
