/*
 * Turns a rate into numbered slots on the clock and hands them to a polling caller in bursts.
 * TakeDue counts the slots due, drops backlog beyond maxLagSlots_, then advances nextSlot_ and
 * taken_ apart, so a skipped slot uses up time but not the count.
 */
#include "linktest/probe_schedule.h"

#include <algorithm>
#include <cmath>

namespace linktest {

ProbeSchedule::ProbeSchedule(double probesPerSecond, std::uint64_t count, Nanos start,
                             ScheduleLimits limits)
    : intervalNs_(static_cast<double>(kSecond) / probesPerSecond), count_(count), start_(start) {
  const double perTenMs = probesPerSecond / 100.0;
  maxBurst_ = limits.maxBurst != 0 ? limits.maxBurst
                                   : static_cast<std::uint32_t>(std::max(1.0, std::ceil(perTenMs)));
  const double lagSlots = static_cast<double>(limits.maxLag) / intervalNs_;
  // The lag limit is raised to at least one burst: at 0.1 probes/s a lag of 1 s is 0.1 slot, which
  // truncates to 0 and becomes 1.
  maxLagSlots_ = std::max<std::uint64_t>(maxBurst_, static_cast<std::uint64_t>(lagSlots));
}

Nanos ProbeSchedule::SlotTime(std::uint64_t slot) const {
  return start_ + static_cast<Nanos>(std::llround(static_cast<double>(slot) * intervalNs_));
}

std::uint64_t ProbeSchedule::SlotsDueBy(Nanos now) const {
  if (now < start_) return 0;
  auto due = static_cast<std::uint64_t>(static_cast<double>(now - start_) / intervalNs_) + 1;
  // The division may land one slot off either way; the slot times themselves decide.
  while (due > 0 && SlotTime(due - 1) > now) --due;
  while (SlotTime(due) <= now) ++due;
  return due;
}

std::uint32_t ProbeSchedule::TakeDue(Nanos now) {
  if (Done()) return 0;
  const std::uint64_t due = SlotsDueBy(now);
  if (due <= nextSlot_) return 0;
  std::uint64_t backlog = due - nextSlot_;
  // At 1000 probes/s with default limits, a first poll 3 s after the start finds 3001 slots due,
  // skips 2001 and gives out 10.
  if (backlog > maxLagSlots_) {
    skipped_ += backlog - maxLagSlots_;
    nextSlot_ += backlog - maxLagSlots_;
    backlog = maxLagSlots_;
  }
  std::uint64_t take = std::min<std::uint64_t>(backlog, maxBurst_);
  if (count_ != 0) take = std::min(take, count_ - taken_);
  nextSlot_ += take;
  taken_ += take;
  return static_cast<std::uint32_t>(take);
}

}  // namespace linktest
