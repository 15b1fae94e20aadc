#pragma once
// Whether this host's clock is synchronised to UTC, and how far off it may be: the S bit and the
// error estimate of the STAMP packets it sends. From the kernel (adjtimex: STA_UNSYNC clear means
// synchronised, esterror the estimate, maxerror when not), behind a seam that tests set.

namespace linktest {

struct ClockState {
  bool synchronised = false;
  double errorSeconds = 0;
  friend bool operator==(const ClockState&, const ClockState&) = default;
};

// The kernel's view now; not synchronised with a large error when it cannot be asked.
ClockState SystemClockState();

}  // namespace linktest
