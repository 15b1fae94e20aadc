/*
 * Pins down how a probe rate becomes a row of time slots: slot n falls at the start plus n divided
 * by the rate, and TakeDue tells how many slots have come due since the last call, up to a burst
 * limit. The tests pass the time in as a plain number, so no clock runs and the counts are exact.
 * A schedule remembers what it has handed out, so the order of calls within a test matters.
 */
#include "linktest/probe_schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace linktest {
namespace {

constexpr Nanos kStart = 5 * kSecond;

// Polls every `step` from the start until `until`, collecting what each poll was given.
std::vector<std::uint32_t> PollEvery(ProbeSchedule& schedule, Nanos step, Nanos until) {
  std::vector<std::uint32_t> taken;
  for (Nanos now = kStart; now <= until; now += step) taken.push_back(schedule.TakeDue(now));
  return taken;
}

TEST(ProbeSchedule, APromptPollerGetsOneProbePerSlotFromTheStart) {
  ProbeSchedule schedule(1000, 0, kStart, {});
  const auto taken = PollEvery(schedule, kMillisecond, kStart + 99 * kMillisecond);
  EXPECT_EQ(taken, std::vector<std::uint32_t>(100, 1));
  EXPECT_EQ(schedule.NextDue(), kStart + 100 * kMillisecond);
  // Slot 100 is not due even one nanosecond early.
  EXPECT_EQ(schedule.TakeDue(kStart + 100 * kMillisecond - 1), 0u);
}

TEST(ProbeSchedule, SlowRatesKeepTheirExactSlots) {
  ProbeSchedule schedule(0.5, 0, kStart, {});
  EXPECT_EQ(schedule.TakeDue(kStart), 1u);
  EXPECT_EQ(schedule.NextDue(), kStart + 2 * kSecond);
  EXPECT_EQ(schedule.TakeDue(kStart + 2 * kSecond - 1), 0u);
  EXPECT_EQ(schedule.TakeDue(kStart + 2 * kSecond), 1u);
  EXPECT_EQ(schedule.NextDue(), kStart + 4 * kSecond);
}

TEST(ProbeSchedule, ThirdsOfAMillisecondDoNotDrift) {
  // A slot lasts 333,333.33 ns. Adding a rounded 333,333 ns each time would put slot 30000 10 µs
  // early, inside the ten seconds, and the total would be 30001.
  ProbeSchedule schedule(3000, 0, kStart, {});
  std::uint64_t total = 0;
  for (Nanos now = kStart; now < kStart + 10 * kSecond; now += 997'000)
    total += schedule.TakeDue(now);
  // The loop's last poll lies at 9.99991 s; this one covers the remaining 90 µs up to the last
  // nanosecond before slot 30000.
  total += schedule.TakeDue(kStart + 10 * kSecond - 1);
  EXPECT_EQ(total, 30000u);  // slots 0 .. 29999 lie before the end
  EXPECT_EQ(schedule.NextDue(), kStart + 10 * kSecond);
}

TEST(ProbeSchedule, ALatePollCatchesUpInBoundedBursts) {
  // 10 ms of probes at 1000/s: bursts of at most 10.
  ProbeSchedule schedule(1000, 0, kStart, {});
  EXPECT_EQ(schedule.MaxBurst(), 10u);
  EXPECT_EQ(schedule.TakeDue(kStart), 1u);
  const Nanos late = kStart + 45 * kMillisecond;  // slots 1 .. 45 due
  std::vector<std::uint32_t> bursts;
  // Polling again at the same instant drains the backlog: 45 slots go out as four bursts of 10 and
  // one of 5, then nothing.
  for (int poll = 0; poll < 7; ++poll) bursts.push_back(schedule.TakeDue(late));
  EXPECT_EQ(bursts, (std::vector<std::uint32_t>{10, 10, 10, 10, 5, 0, 0}));
  EXPECT_EQ(schedule.Skipped(), 0u);
}

TEST(ProbeSchedule, AScheduleTooFarBehindSkipsTheOldestSlots) {
  ProbeSchedule schedule(1000, 0, kStart, {.maxBurst = 100, .maxLag = kSecond});
  EXPECT_EQ(schedule.TakeDue(kStart), 1u);
  // Three seconds of silence: 3000 slots due, of which only the last second's are kept.
  std::uint64_t total = 0;
  // Slots 1 to 2000 are dropped and 2001 to 3000 handed out, 100 at most per call; the first 0
  // ends the loop.
  while (const std::uint32_t n = schedule.TakeDue(kStart + 3 * kSecond)) {
    EXPECT_LE(n, 100u);
    total += n;
  }
  EXPECT_EQ(total, 1000u);
  EXPECT_EQ(schedule.Skipped(), 2000u);
  EXPECT_EQ(schedule.NextDue(), kStart + 3 * kSecond + kMillisecond);
}

TEST(ProbeSchedule, ACountEndsItAndSkippedSlotsDoNotShortenIt) {
  ProbeSchedule schedule(1000, 50, kStart, {.maxBurst = 10, .maxLag = 20 * kMillisecond});
  // The count of 50 limits probes taken, not slots passed. If skipped slots were charged to it,
  // this jump of a second would end the schedule early.
  std::uint64_t total = schedule.TakeDue(kStart + kSecond);  // far behind: most slots skipped
  while (!schedule.Done()) total += schedule.TakeDue(schedule.NextDue());
  EXPECT_EQ(total, 50u);
  EXPECT_EQ(schedule.Taken(), 50u);
  EXPECT_GT(schedule.Skipped(), 0u);
  EXPECT_EQ(schedule.TakeDue(kStart + 100 * kSecond), 0u);
}

TEST(ProbeSchedule, NothingIsDueBeforeTheStart) {
  ProbeSchedule schedule(1000, 0, kStart, {});
  EXPECT_EQ(schedule.TakeDue(kStart - 1), 0u);
  EXPECT_EQ(schedule.NextDue(), kStart);
}

}  // namespace
}  // namespace linktest
