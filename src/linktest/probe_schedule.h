#pragma once
// When probes go out: probe k is due at start + k / rate, whatever the caller's polling pace. A
// caller that polls late gets the probes it missed, but never more than maxBurst in one poll, so
// a stalled loop catches up in bounded bursts instead of one flood; a schedule more than maxLag
// behind drops the oldest missed slots (counted as skipped) rather than chasing them. A count
// limits the probes given out, so skipped slots do not shorten the run.

#include <cstdint>

#include "linktest/clock.h"

namespace linktest {

struct ScheduleLimits {
  std::uint32_t maxBurst = 0;  // 0: the probes of 10 ms, at least 1
  Nanos maxLag = kSecond;
};

class ProbeSchedule {
 public:
  // count 0: no end.
  ProbeSchedule(double probesPerSecond, std::uint64_t count, Nanos start, ScheduleLimits limits);

  // How many probes to send now, at most maxBurst; they count as given out.
  std::uint32_t TakeDue(Nanos now);

  // When the next slot is due; meaningless once Done().
  Nanos NextDue() const { return SlotTime(nextSlot_); }
  bool Done() const { return count_ != 0 && taken_ >= count_; }
  std::uint64_t Taken() const { return taken_; }
  std::uint64_t Skipped() const { return skipped_; }
  std::uint32_t MaxBurst() const { return maxBurst_; }

 private:
  Nanos SlotTime(std::uint64_t slot) const;
  // Slots whose time has come by now, counted from slot 0.
  std::uint64_t SlotsDueBy(Nanos now) const;

  double intervalNs_;
  std::uint64_t count_;
  Nanos start_;
  std::uint32_t maxBurst_;
  std::uint64_t maxLagSlots_;
  std::uint64_t nextSlot_ = 0;
  std::uint64_t taken_ = 0;
  std::uint64_t skipped_ = 0;
};

}  // namespace linktest
