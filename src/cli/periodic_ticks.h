#pragma once
// The ticks of a poll timer on the monotonic clock, as the program's own timer keeps them: a
// fixed period from the start, one tick per wake, and ticks missed while busy skipped rather
// than made up in a burst.

#include <chrono>

namespace cli {

class PeriodicTicks {
 public:
  using Time = std::chrono::steady_clock::time_point;

  // The first tick falls due one period after start.
  PeriodicTicks(std::chrono::nanoseconds period, Time start)
      : period_(period), next_(start + period) {}

  Time Next() const { return next_; }

  // After a tick taken at now: the next one is the first of the period's beats after now.
  void Advance(Time now) {
    next_ += period_;
    if (next_ <= now) next_ += period_ * ((now - next_) / period_ + 1);
  }

 private:
  std::chrono::nanoseconds period_;
  Time next_;
};

}  // namespace cli
