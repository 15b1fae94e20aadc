/*
 * Asks the kernel for its clock state through adjtimex and reports whether it is synchronised,
 * with an error bound in seconds.
 */
#include "linktest/clock_sync.h"

#include <sys/timex.h>

namespace linktest {

ClockState SystemClockState() {
  timex state{};  // modes 0: read only
  const int result = adjtimex(&state);
  if (result == -1) return {false, 1.0};
  const bool synchronised = result != TIME_ERROR && (state.status & STA_UNSYNC) == 0;
  // Both fields count microseconds, so 2500 becomes 0.0025 s.
  const long microseconds = synchronised ? state.esterror : state.maxerror;
  return {synchronised, static_cast<double>(microseconds) / 1e6};
}

}  // namespace linktest
