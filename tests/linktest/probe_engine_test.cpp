/*
 * Runs ProbeEngine on a clock the tests set by hand, with sends captured in memory, so counts and
 * times can be checked to the nanosecond. A poll sends the due probes through a callback that
 * copies them into `sent`; a test hands those bytes back as echoes at arrival times of its
 * choosing and reads the outcome from a snapshot. One fixture sends probes singly, the other in
 * batches whose send can stop partway. Time stands still between steps, so a test must move `now`
 * before a poll can find anything new due, and a probe must be sent before it can be echoed.
 */
#include "linktest/probe_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace linktest {
namespace {

// Stamps and wake times are absolute on this clock, so expectations add kStart; sendingNs and
// elapsedNs are durations and do not.
constexpr Nanos kStart = 100 * kSecond;

// An engine on a hand-set clock whose probes are kept, so that a test can echo any of them at
// any time it likes.
class ProbeEngineTest : public testing::Test {
 protected:
  Nanos now = kStart;
  bool sendWorks = true;
  // An index here equals the probe's sequence only while no send has failed; after a failure the
  // later probes move down.
  std::vector<std::string> sent;
  // Handed out in turn and wrapping round, so a test's first run is 0x11111111 unless it replaces
  // the list before starting.
  std::vector<std::uint32_t> runIds{0x11111111, 0x22222222, 0x33333333};
  std::size_t nextRunId = 0;
  // The callbacks read the members declared above, which are therefore constructed before the
  // engine and destroyed after it.
  ProbeEngine engine{{
      .send =
          [this](std::span<const char> probe) {
            // A refused probe is not kept, so `sent` holds just what went out.
            if (!sendWorks) return false;
            sent.emplace_back(probe.begin(), probe.end());
            return true;
          },
      .clock = [this] { return now; },
      .runIds = [this] { return runIds[nextRunId++ % runIds.size()]; },
  }};

  Nanos runStart = kStart;

  // Clears `sent` so that indices start at sequence 0 again; a test that needs a probe of the run
  // before must copy it first. A failed ASSERT here leaves only this helper, not the calling test.
  void StartRun(ProbeSettings settings) {
    sent.clear();
    runStart = now;
    ASSERT_TRUE(engine.Start(settings));
  }
  // Moves the clock to `at` after the start of the run, a millisecond at a time and polling at
  // each, handing in the echoes due on the way (times after the start of the run) at their time.
  void RunTo(Nanos at, const std::multimap<Nanos, std::size_t>& echoes = {}) {
    auto next = echoes.begin();
    for (;;) {
      // Echoes go in before the poll of the same millisecond, stamped with the clock rather than
      // their key. The probe must already have gone out, or `at` throws.
      for (; next != echoes.end() && runStart + next->first <= now; ++next) {
        engine.Receive(sent.at(next->second), now);
      }
      engine.Poll();
      // Checked after the poll, so the engine has acted on time `at` itself when this returns. A
      // later call carries on from the current clock, still counting from the start of the run.
      if (now >= runStart + at) break;
      // The clamp makes the clock land exactly on `at` even when that is not a whole number of
      // milliseconds away.
      now = std::min(now + kMillisecond, runStart + at);
    }
  }
  // The arrival is passed apart from the clock, so an echo can be stamped earlier or later than
  // `now`.
  void Echo(std::size_t sequence, Nanos arrival) { engine.Receive(sent.at(sequence), arrival); }
};

TEST_F(ProbeEngineTest, SendsEachProbeInItsSlotStampedWithItsSendTime) {
  StartRun({.probesPerSecond = 100, .size = 60, .count = 5});
  // Slots fall at 0, 10, 20, 30 and 40 ms, so the fifth and last probe has gone by 45 ms.
  RunTo(45 * kMillisecond);
  ASSERT_EQ(sent.size(), 5u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].size(), 60u);
    const auto header = ParseProbe(sent[i]);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->runId, 0x11111111u);
    EXPECT_EQ(header->sequence, i);
    // Polling each millisecond hits every slot on time, so the stamp equals the slot: probe 3
    // carries kStart + 30 ms.
    EXPECT_EQ(header->sendTimeNs,
              static_cast<std::uint64_t>(kStart + static_cast<Nanos>(i) * 10 * kMillisecond));
  }
  // The count is reached but no echo has come, so the run waits instead of finishing.
  EXPECT_EQ(engine.State(), RunState::kDraining);
  EXPECT_EQ(engine.Snapshot().inFlight, 5u);
}

TEST_F(ProbeEngineTest, CountsLossLatenessDuplicatesAndReorderingExactly) {
  // 100 probes/s for 20 probes, timeout 25 ms; every echo 5 ms after its probe except:
  // 3 never comes back, 5 comes 40 ms late, 7 comes twice, 10 comes after 11.
  StartRun({.probesPerSecond = 100, .size = 64, .count = 20, .timeout = 25 * kMillisecond});
  std::multimap<Nanos, std::size_t> echoes;
  for (std::size_t i = 0; i < 20; ++i) {
    const Nanos sentAt = static_cast<Nanos>(i) * 10 * kMillisecond;
    // Probe 3 gets no echo at all; 5 and 10 get theirs below, at times of their own.
    if (i == 3 || i == 5 || i == 10) continue;
    echoes.emplace(sentAt + 5 * kMillisecond, i);
  }
  // Sent at 50 ms, so its round trip of 40 ms is 15 ms over the timeout.
  echoes.emplace(90 * kMillisecond, 5);
  // The first echo of 7 came at 75 ms, in time; this one is the extra.
  echoes.emplace(76 * kMillisecond, 7);
  // Sent at 100 ms, so the round trip is 16 ms, within the timeout, but the echo of 11 came at 115
  // ms.
  echoes.emplace(116 * kMillisecond, 10);
  RunTo(300 * kMillisecond, echoes);

  const LinkResults r = engine.Snapshot();
  EXPECT_EQ(r.state, RunState::kFinished);
  EXPECT_EQ(r.sent, 20u);
  EXPECT_EQ(r.received, 18u);
  // A late echo does not undo the loss, so received and lost still add up to the 20 sent.
  EXPECT_EQ(r.lost, 2u);  // 3, and 5 that came late
  EXPECT_DOUBLE_EQ(r.lossPercent, 10);
  EXPECT_EQ(r.late, 1u);
  EXPECT_EQ(r.duplicates, 1u);
  EXPECT_EQ(r.reordered, 2u);  // 5 after 8, 10 after 11
  EXPECT_EQ(r.inFlight, 0u);
  EXPECT_EQ(r.ignored, 0u);

  // In order of arrival the round trips are 5 ms nine times, 16 ms (probe 10), then 5 ms eight
  // times. Jitter: 0 until 16 ms; then J = 11/16 = 0.6875, J = 0.6875 + (11 - 0.6875)/16 =
  // 1.33203125, then seven differences of 0: 1.33203125 * (15/16)^7 = 0.847838919 ms.
  EXPECT_EQ(r.rtt.count, 18u);
  EXPECT_EQ(r.rtt.minNs, 5 * kMillisecond);
  EXPECT_EQ(r.rtt.maxNs, 16 * kMillisecond);
  // Seventeen round trips of 5 ms and one of 16 ms add up to 101 ms; the late echo and the
  // duplicate are left out.
  EXPECT_NEAR(r.rtt.meanNs, 101.0 / 18 * kMillisecond, 1);
  // The median comes out of a histogram and is held only to its relative error, while the minimum
  // and maximum are exact.
  EXPECT_NEAR(static_cast<double>(r.rtt.medianNs), 5e6, 5e6 * RttHistogram::kRelativeError);
  EXPECT_EQ(r.rtt.p99Ns, 16 * kMillisecond);
  EXPECT_NEAR(r.rtt.jitterNs, 847'838.9, 1);

  // Sending took the 20 slots of 10 ms; 20 echoes came back (the late one and the duplicate too).
  EXPECT_EQ(r.sendingNs, 200 * kMillisecond);
  // Probe 19 left at 190 ms and came back at 195 ms. That is shorter than sendingNs, which counts
  // the last slot in full.
  EXPECT_EQ(r.elapsedNs, 195 * kMillisecond);  // the last echo ended the wait
  EXPECT_DOUBLE_EQ(r.probesOutPerSecond, 100);
  // The rates divide by the sending time: 20 echoes in 0.2 s make 100. Dividing by the 195 ms
  // elapsed would give about 102.6.
  EXPECT_DOUBLE_EQ(r.echoesBackPerSecond, 100);
  EXPECT_DOUBLE_EQ(r.bytesOutPerSecond, 6400);
}

struct BoundaryCase {
  const char* name;
  Nanos pollAt;   // after the probe was sent, before its echo is handed in
  Nanos arrival;  // of the echo, after the probe was sent
  bool received;
};

class ProbeEngineBoundary : public ProbeEngineTest,
                            public testing::WithParamInterface<BoundaryCase> {};

TEST_P(ProbeEngineBoundary, AnEchoCountsWhenItArrivedWithinTheTimeout) {
  const BoundaryCase& c = GetParam();
  // Probe 1 is not due for a second, so only probe 0 is judged. It also keeps the run going: with
  // a count of 1, deciding probe 0 lost would finish the run, and a finished run no longer counts
  // late echoes.
  StartRun({.probesPerSecond = 1, .size = 64, .count = 2, .timeout = 50 * kMillisecond});
  engine.Poll();
  now = kStart + c.pollAt;
  engine.Poll();
  // The verdict rests on this arrival time and not on the clock, which in two of the cases still
  // stands at the send time.
  Echo(0, kStart + c.arrival);
  const LinkResults r = engine.Snapshot();
  EXPECT_EQ(r.received, c.received ? 1u : 0u);
  // When the poll at 60 ms has already decided the loss, an echo stamped 40 ms takes that loss
  // back: received becomes 1 and lost returns to 0.
  EXPECT_EQ(r.lost, c.received ? 0u : 1u);
  EXPECT_EQ(r.late, c.received ? 0u : 1u);
  EXPECT_EQ(r.rtt.count, r.received);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeEngineBoundary,
    testing::Values(BoundaryCase{"just_in_time", 0, 50 * kMillisecond, true},
                    BoundaryCase{"just_in_time_polled_at_the_deadline", 50 * kMillisecond,
                                 50 * kMillisecond, true},
                    BoundaryCase{"a_nanosecond_late", 0, 50 * kMillisecond + 1, false},
                    BoundaryCase{"late_after_its_loss_was_decided", 60 * kMillisecond,
                                 70 * kMillisecond, false},
                    // The clock read by the poll ran ahead of the reader that timestamped the echo.
                    BoundaryCase{"in_time_although_already_decided_lost", 60 * kMillisecond,
                                 40 * kMillisecond, true}),
    [](const testing::TestParamInfo<BoundaryCase>& row) { return std::string(row.param.name); });

TEST_F(ProbeEngineTest, IgnoresForeignDatagramsAndEchoesOfOtherRuns) {
  StartRun({.probesPerSecond = 1000, .size = 64, .count = 3});
  RunTo(2 * kMillisecond);
  // Copied now because StartRun empties `sent`.
  const std::string oldRunProbe = sent.at(0);
  engine.Stop();
  StartRun({.probesPerSecond = 1000, .size = 64, .count = 3});
  RunTo(2 * kMillisecond);
  const auto header = *ParseProbe(sent.at(1));

  std::string altered = sent.at(1);
  // Byte 60 lies in the padding behind the 47-byte header, so the header still parses and only a
  // comparison of the whole probe can tell.
  altered[60] = '#';
  // Only sequences 0 to 2 exist in this run.
  const std::string notYetSent = BuildProbe({header.runId, 7, header.sendTimeNs}, 64);
  // The right run and sequence, but a send time one nanosecond off.
  const std::string otherTime = BuildProbe({header.runId, 1, header.sendTimeNs + 1}, 64);
  const std::string resized = BuildProbe(header, 65);
  for (const std::string& bytes : {std::string("hello"), std::string(), oldRunProbe, altered,
                                   notYetSent, otherTime, resized}) {
    engine.Receive(bytes, now);
  }

  const LinkResults r = engine.Snapshot();
  EXPECT_EQ(r.ignored, 7u);
  EXPECT_EQ(r.received, 0u);
  EXPECT_EQ(r.duplicates, 0u);
  EXPECT_EQ(r.reordered, 0u);
  EXPECT_EQ(r.inFlight, 3u);
  // The true echo of probe 1 still counts, so none of the near misses above used up its place.
  Echo(1, now);
  EXPECT_EQ(engine.Snapshot().received, 1u);
}

TEST_F(ProbeEngineTest, StopWaitsOneTimeoutForTheLastEchoesThenFreezes) {
  StartRun({.probesPerSecond = 100, .size = 64, .count = 0, .timeout = 100 * kMillisecond});
  RunTo(55 * kMillisecond);  // probes 0 .. 5
  for (std::size_t i = 0; i < 5; ++i) Echo(i, now);
  engine.Stop();
  EXPECT_EQ(engine.State(), RunState::kDraining);
  // The wait runs from the send of the last probe, 50 + 100 ms, not from the Stop at 55 ms.
  EXPECT_EQ(engine.NextWake(), kStart + 150 * kMillisecond);
  RunTo(149 * kMillisecond);
  EXPECT_EQ(engine.State(), RunState::kDraining);
  // The slots from 60 ms on pass unused: nothing is sent while draining.
  EXPECT_EQ(sent.size(), 6u);
  RunTo(150 * kMillisecond);
  EXPECT_EQ(engine.State(), RunState::kFinished);
  EXPECT_EQ(engine.NextWake(), std::nullopt);

  const LinkResults finished = engine.Snapshot();
  EXPECT_EQ(finished.lost, 1u);
  EXPECT_EQ(finished.elapsedNs, 150 * kMillisecond);
  // A stopped run's sending time ends at the Stop and is not rounded up to the slot's end at 60
  // ms.
  EXPECT_EQ(finished.sendingNs, 55 * kMillisecond);
  Echo(5, now);  // too late: the run is over
  now += 10 * kSecond;
  const LinkResults later = engine.Snapshot();
  EXPECT_EQ(later.received, 5u);
  EXPECT_EQ(later.late, 0u);
  EXPECT_EQ(later.elapsedNs, 150 * kMillisecond);
}

TEST_F(ProbeEngineTest, StopEndsTheWaitAsSoonAsNothingIsMissing) {
  StartRun({.probesPerSecond = 100, .size = 64, .count = 0});
  RunTo(25 * kMillisecond);
  engine.Stop();
  for (std::size_t i = 0; i < sent.size(); ++i) Echo(i, now);
  // With probes 0, 1 and 2 all answered, this poll finishes the run without waiting out the
  // timeout.
  engine.Poll();
  EXPECT_EQ(engine.State(), RunState::kFinished);
  EXPECT_EQ(engine.Snapshot().received, 3u);
}

TEST_F(ProbeEngineTest, AbortEndsAtOnceAndLeavesProbesInFlight) {
  StartRun({.probesPerSecond = 100, .size = 64, .count = 0});
  RunTo(25 * kMillisecond);
  Echo(0, now);
  engine.Abort();
  const LinkResults r = engine.Snapshot();
  EXPECT_EQ(r.state, RunState::kFinished);
  EXPECT_EQ(r.received, 1u);
  EXPECT_EQ(r.lost, 0u);
  // Abort decides nothing: probes 1 and 2 are neither received nor lost.
  EXPECT_EQ(r.inFlight, 2u);
}

TEST_F(ProbeEngineTest, RestartBeginsFromNothingUnderANewRunId) {
  // The first run takes one 0x77777777; the next Start must draw past the two repeats until an id
  // differs from the run before.
  runIds = {0x77777777, 0x77777777, 0x77777777, 0x99999999};
  StartRun({.probesPerSecond = 100, .size = 64, .count = 0, .timeout = 20 * kMillisecond});
  // Leaves several counters above zero for the restart to clear: probe 0 is answered twice, 2
  // once, and 1 times out.
  RunTo(100 * kMillisecond, {{5 * kMillisecond, 0}, {6 * kMillisecond, 0}, {25 * kMillisecond, 2}});
  const std::string oldProbe = sent.at(0);
  ASSERT_GT(engine.Snapshot().lost, 0u);

  StartRun({.probesPerSecond = 50, .size = 100, .count = 2});
  // Taken before any poll, so it shows that Start itself resets the results and sends nothing.
  const LinkResults fresh = engine.Snapshot();
  EXPECT_EQ(fresh.runId, 0x99999999u);
  EXPECT_EQ(fresh.state, RunState::kRunning);
  EXPECT_EQ(fresh.settings.size, 100u);
  EXPECT_EQ(fresh.sent + fresh.received + fresh.lost + fresh.duplicates + fresh.reordered, 0u);
  EXPECT_EQ(fresh.rtt.count, 0u);
  EXPECT_EQ(fresh.elapsedNs, 0);
  EXPECT_TRUE(engine.Series().empty());

  engine.Receive(oldProbe, now);
  RunTo(100 * kMillisecond, {{5 * kMillisecond, 0}, {25 * kMillisecond, 1}});
  const LinkResults r = engine.Snapshot();
  EXPECT_EQ(r.state, RunState::kFinished);
  EXPECT_EQ(r.sent, 2u);
  EXPECT_EQ(r.received, 2u);
  EXPECT_EQ(r.ignored, 1u);
  EXPECT_EQ(ParseProbe(sent.at(0))->runId, 0x99999999u);
}

TEST_F(ProbeEngineTest, AFailedSendIsCountedAndItsSequenceNeverJudged) {
  StartRun({.probesPerSecond = 1000, .size = 64, .count = 6});
  RunTo(1 * kMillisecond);
  sendWorks = false;
  // The slots at 2 and 3 ms are used up by the failed sends; they are not tried again later.
  RunTo(3 * kMillisecond);
  sendWorks = true;
  RunTo(5 * kMillisecond);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(ParseProbe(sent[2])->sequence, 4u);  // 2 and 3 did not go out
  const std::uint32_t runId = ParseProbe(sent[0])->runId;
  // Carries exactly the stamp probe 2 would have had, so it can be turned away only because that
  // probe never went out.
  engine.Receive(BuildProbe({runId, 2, static_cast<std::uint64_t>(kStart + 2 * kMillisecond)}, 64),
                 now);
  for (std::size_t i = 0; i < sent.size(); ++i) Echo(i, now);
  engine.Poll();
  const LinkResults r = engine.Snapshot();
  EXPECT_EQ(r.state, RunState::kFinished);
  EXPECT_EQ(r.sendFailures, 2u);
  EXPECT_EQ(r.sent, 4u);
  EXPECT_EQ(r.received, 4u);
  EXPECT_EQ(r.lost, 0u);
  // The gap from sequence 1 to 4 counts neither as loss nor as reordering.
  EXPECT_EQ(r.reordered, 0u);
  EXPECT_EQ(r.ignored, 1u);  // an echo of a probe that never went out
}

TEST_F(ProbeEngineTest, WakesForTheNextSlotOrTheNextLossToDecide) {
  EXPECT_EQ(engine.NextWake(), std::nullopt);
  StartRun({.probesPerSecond = 10, .size = 64, .count = 0, .timeout = 30 * kMillisecond});
  EXPECT_EQ(engine.NextWake(), kStart);
  engine.Poll();
  // An echo arriving at exactly 30 ms still counts, so the loss can be decided one nanosecond
  // later at the earliest. That comes before the next slot at 100 ms.
  EXPECT_EQ(engine.NextWake(), kStart + 30 * kMillisecond + 1);
  Echo(0, now);
  // With nothing left to time out, only the next slot remains to wake for.
  EXPECT_EQ(engine.NextWake(), kStart + 100 * kMillisecond);
}

TEST_F(ProbeEngineTest, ALongRunKeepsItsMemory) {
  // 40 seconds at 10,000/s: 400,000 probes through a ledger of a few thousand slots and a
  // series of at most 100 points. Echoes are kept only for the last poll.
  std::vector<std::string> burst;
  ProbeEngine longRun{{
      .send =
          [&](std::span<const char> probe) {
            burst.emplace_back(probe.begin(), probe.end());
            return true;
          },
      .clock = [this] { return now; },
      .seriesPoints = 100,
  }};
  ASSERT_TRUE(longRun.Start(
      {.probesPerSecond = 10000, .size = 47, .count = 0, .timeout = 10 * kMillisecond}));
  std::string first;
  for (int ms = 0; ms < 40000; ++ms) {
    longRun.Poll();
    // The poll at 0 ms sends just the probe of slot 0; each later poll sends ten.
    if (first.empty()) first = burst.front();
    now += kMillisecond;
    // Echoes return a millisecond after their poll, well within the 10 ms timeout, so few probes
    // are outstanding at once.
    for (const std::string& probe : burst) longRun.Receive(probe, now);
    burst.clear();
  }
  // This probe was answered long ago. Were it still in the ledger it would count as a duplicate;
  // it is ignored instead.
  longRun.Receive(first, now);  // long forgotten: no longer judged
  const LinkResults r = longRun.Snapshot();
  const std::uint64_t slotsDue = 10 * 39'999 + 1;  // by the last poll, 39,999 ms after the start
  EXPECT_EQ(r.sent, slotsDue);
  EXPECT_EQ(r.received, slotsDue);
  EXPECT_EQ(r.duplicates, 0u);
  EXPECT_EQ(r.ignored, 1u);
  const auto series = longRun.Series();
  EXPECT_LE(series.size(), 100u);
  std::uint64_t sentInSeries = 0;
  for (const SeriesPoint& point : series) sentInSeries += point.sent;
  // Points may be merged to stay within 100, but no probe may drop out of their sum.
  EXPECT_EQ(sentInSeries, slotsDue);
}

TEST_F(ProbeEngineTest, AProbeTooFarBackForTheLedgerIsDecidedLost) {
  ProbeEngine small{{
      .send =
          [&](std::span<const char> probe) {
            sent.emplace_back(probe.begin(), probe.end());
            return true;
          },
      .clock = [this] { return now; },
      .maxTracked = 16,
  }};
  // The timeout of a second is far beyond the 40 ms simulated, so a loss here can come only from
  // the ledger of 16 being full.
  ASSERT_TRUE(small.Start({.probesPerSecond = 1000, .size = 64, .count = 0, .timeout = kSecond}));
  for (int ms = 0; ms < 40; ++ms, now += kMillisecond) small.Poll();
  small.Receive(sent.at(39), now);
  // Probe 0 has left the ledger, so its echo is ignored, not counted as late.
  small.Receive(sent.at(0), now);
  const LinkResults r = small.Snapshot();
  EXPECT_EQ(r.sent, 40u);
  // Sequences 0 to 23 were pushed out by the newest 16. Of those, 39 is answered and 15 stay in
  // flight, which accounts for all 40.
  EXPECT_EQ(r.lost, 24u);
  EXPECT_EQ(r.received, 1u);
  EXPECT_EQ(r.ignored, 1u);
  EXPECT_EQ(r.inFlight, 15u);
}

struct SettingsCase {
  const char* name;
  ProbeSettings settings;
  SettingsFault fault;
  const char* text;
};

class ProbeEngineSettings : public ProbeEngineTest,
                            public testing::WithParamInterface<SettingsCase> {};

TEST_P(ProbeEngineSettings, SettingsOutOfLimitsStartNothing) {
  const SettingsCase& c = GetParam();
  EXPECT_EQ(CheckSettings(c.settings), c.fault);
  EXPECT_EQ(FaultText(c.fault), c.text);
  EXPECT_FALSE(engine.Start(c.settings));
  EXPECT_EQ(engine.State(), RunState::kIdle);
}

// Each row moves one field off its default, so the fault can come from that field alone.
// Not-a-number needs its own row because it compares false with both limits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeEngineSettings,
    testing::Values(SettingsCase{"no_rate",
                                 {.probesPerSecond = 0},
                                 SettingsFault::kRate,
                                 "Probes per second must be 0.1 to 1000000."},
                    SettingsCase{"rate_not_a_number",
                                 {.probesPerSecond = std::nan("")},
                                 SettingsFault::kRate,
                                 "Probes per second must be 0.1 to 1000000."},
                    SettingsCase{"rate_too_high",
                                 {.probesPerSecond = 1e6 + 1},
                                 SettingsFault::kRate,
                                 "Probes per second must be 0.1 to 1000000."},
                    SettingsCase{"smaller_than_the_header",
                                 {.size = 46},
                                 SettingsFault::kSize,
                                 "Probe size must be 47 to 2048 bytes."},
                    SettingsCase{"larger_than_a_datagram_read",
                                 {.size = 2049},
                                 SettingsFault::kSize,
                                 "Probe size must be 47 to 2048 bytes."},
                    SettingsCase{"more_than_the_sequences",
                                 {.count = 10'000'000'001},
                                 SettingsFault::kCount,
                                 "Count must be 0 (until stopped) to 10000000000."},
                    SettingsCase{"no_timeout",
                                 {.timeout = 0},
                                 SettingsFault::kTimeout,
                                 "Timeout must be 1 ms to 60 s."},
                    SettingsCase{"timeout_over_a_minute",
                                 {.timeout = 61 * kSecond},
                                 SettingsFault::kTimeout,
                                 "Timeout must be 1 ms to 60 s."}),
    [](const testing::TestParamInfo<SettingsCase>& row) { return std::string(row.param.name); });

TEST(ProbeSettings, TheDefaultsAndTheLimitsAreAccepted) {
  EXPECT_EQ(CheckSettings({}), std::nullopt);
  // The limits are inclusive: this takes the lowest rate, size and timeout with the highest count,
  // and the next check the highest rate, size and timeout.
  EXPECT_EQ(
      CheckSettings(
          {.probesPerSecond = 0.1, .size = 47, .count = 10'000'000'000, .timeout = kMillisecond}),
      std::nullopt);
  EXPECT_EQ(CheckSettings({.probesPerSecond = 1e6, .size = 2048, .timeout = 60 * kSecond}),
            std::nullopt);
}

// An engine whose probes go out in batches; a batch's send goes as far as `goes` says (all by
// default) and keeps what went.
class BatchedEngineTest : public testing::Test {
 protected:
  Nanos now = kStart;
  // Incremented before use, so the first run gets 0x44444445 and each later one a new id.
  std::uint32_t runId = 0x44444444;
  std::vector<std::vector<OutgoingProbe>> batches;  // as handed in, bytes copied into `kept`
  std::vector<std::string> sent;
  // Given the size of a batch, returns how many of its probes go, counted from the front.
  std::function<std::size_t(std::size_t handed)> goes = [](std::size_t handed) { return handed; };
  ProbeEngine engine{{
      .sendBatch =
          [this](std::span<const OutgoingProbe> probes) {
            batches.emplace_back(probes.begin(), probes.end());
            // Capped at the batch size, so that `goes` cannot send the loop below past the end of
            // the span.
            const std::size_t went = std::min(goes(probes.size()), probes.size());
            for (std::size_t i = 0; i < went; ++i) {
              sent.emplace_back(probes[i].bytes.begin(), probes[i].bytes.end());
            }
            return went;
          },
      .mostPerBatch = 4,
      .clock = [this] { return now; },
      .runIds = [this] { return ++runId; },
  }};
  // The index counts probes that went, so after a failed one it is no longer the sequence.
  void Echo(std::size_t i, Nanos arrival) { engine.Receive(sent.at(i), arrival); }
};

TEST_F(BatchedEngineTest, ABatchIsStampedWithOneTimeAndHoldsAtMostMostPerBatch) {
  // 10 probes due at once go in batches of 4, 4 and 2, each stamped when it goes.
  ASSERT_TRUE(engine.Start({.probesPerSecond = 1000, .size = 64, .count = 10}));
  // Nine milliseconds without a poll make slots 0 to 9 due together.
  now += 9 * kMillisecond;
  engine.Poll();
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].size(), 4u);
  EXPECT_EQ(batches[1].size(), 4u);
  EXPECT_EQ(batches[2].size(), 2u);
  ASSERT_EQ(sent.size(), 10u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    const auto header = ParseProbe(sent[i]);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->sequence, i);
    // The stamp is the time of sending, not the slot: probe 0 carries 9 ms after the start
    // although it was due at 0.
    EXPECT_EQ(header->sendTimeNs, static_cast<std::uint64_t>(now));
    EXPECT_EQ(batches[i / 4][i % 4].sequence, i);
    EXPECT_EQ(batches[i / 4][i % 4].sendTime, now);
  }
  EXPECT_EQ(engine.Snapshot().sent, 10u);
}

TEST_F(BatchedEngineTest, BatchesCutShorterStayWithinOneAndMostPerBatch) {
  // {limit asked, the batches 6 due probes go in}
  const std::vector<std::pair<std::size_t, std::vector<std::size_t>>> cases = {
      {2, {2, 2, 2}}, {0, {1, 1, 1, 1, 1, 1}}, {100, {4, 2}}};
  for (const auto& [limit, sizes] : cases) {
    SCOPED_TRACE(limit);
    batches.clear();
    // A limit of 0 is raised to 1, and 100 is held to the 4 the engine was built with.
    engine.SetMostPerBatch(limit);
    ASSERT_TRUE(engine.Start({.probesPerSecond = 1000, .size = 64, .count = 6}));
    now += 5 * kMillisecond;
    engine.Poll();
    std::vector<std::size_t> got;
    for (const auto& batch : batches) got.push_back(batch.size());
    EXPECT_EQ(got, sizes);
    // Ends the run with its six probes unanswered before the next case starts; the clock is not
    // set back, as slots count from each Start.
    engine.Abort();
  }
}

TEST_F(BatchedEngineTest, TheProbeAfterThoseThatWentFailsAndTheRestGoAgain) {
  // The first call of each batch stops after one probe: the second fails, the third and fourth
  // are handed in again.
  bool first = true;
  // `first` flips on each call. The first call is handed 4 and lets 1 go; the second is handed the
  // remaining 2 and lets both go.
  goes = [&](std::size_t handed) {
    const bool cut = first && handed == 4;
    first = !first;
    return cut ? std::size_t{1} : handed;
  };
  ASSERT_TRUE(engine.Start({.probesPerSecond = 1000, .size = 64, .count = 4}));
  now += 3 * kMillisecond;
  engine.Poll();
  ASSERT_EQ(batches.size(), 2u);
  ASSERT_EQ(batches[1].size(), 2u);
  EXPECT_EQ(batches[1][0].sequence, 2u);
  ASSERT_EQ(sent.size(), 3u);
  // Here sent[1] is sequence 2 and sent[2] is sequence 3, since 1 never went out.
  for (std::size_t i = 0; i < sent.size(); ++i) Echo(i, now + kMillisecond);
  engine.Poll();
  const LinkResults r = engine.Snapshot();
  EXPECT_EQ(r.sendFailures, 1u);
  EXPECT_EQ(r.sent, 3u);
  EXPECT_EQ(r.received, 3u);
  EXPECT_EQ(r.lost, 0u);
  // Three answers and one failure settle the four probes, so the run ends without waiting for a
  // timeout.
  EXPECT_EQ(r.state, RunState::kFinished);
}

TEST_F(BatchedEngineTest, ARoundTripRunsFromWhenTheProbeReallyLeft) {
  // Four probes stamped at t, told to have left at t+3us, t+9us, t-1us (before their stamp:
  // counts as the stamp) and never (counts from its stamp); each echo 50 us after t. A time
  // for another stamp, or after the echo was counted, changes nothing.
  ASSERT_TRUE(engine.Start({.probesPerSecond = 1000, .size = 64, .count = 4}));
  // All four slots are due at this one poll, so the probes share a batch and the stamp t.
  now += 3 * kMillisecond;
  engine.Poll();
  ASSERT_EQ(sent.size(), 4u);
  const Nanos t = now;
  engine.SentAt(0, t, t + 3'000);
  engine.SentAt(1, t, t + 9'000);
  engine.SentAt(2, t, t - 1'000);
  engine.SentAt(3, t + 1, t + 20'000);  // not the time it carries
  for (std::size_t i = 0; i < 4; ++i) Echo(i, t + 50'000);
  engine.SentAt(0, t, t + 40'000);  // answered already
  const LinkResults r = engine.Snapshot();
  EXPECT_EQ(r.received, 4u);
  // Probe 1 left 9 us after its stamp: 50 - 9 = 41 us. Had the report made after the echo been
  // applied to probe 0, the minimum would be 10 us.
  EXPECT_EQ(r.rtt.minNs, 41'000);
  EXPECT_EQ(r.rtt.maxNs, 50'000);
  EXPECT_EQ(r.rtt.count, 4u);
  // The four round trips are 47, 41, 50 and 50 us, a mean of 47 us.
  EXPECT_NEAR(r.rtt.meanNs, (47'000.0 + 41'000 + 50'000 + 50'000) / 4, 1);
}

}  // namespace
}  // namespace linktest
