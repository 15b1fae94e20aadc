// The engine sending STAMP probes on a hand-set clock to a reflector this test plays by hand:
// matching by the sender's sequence, loss split by direction from the reflector's numbers, the
// warm-up left out, one-way delays only between synchronised clocks, the DSCP that came back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linktest/probe_engine.h"
#include "linktest/results_format.h"
#include "linktest/stamp_packet.h"

namespace linktest {
namespace {

constexpr Nanos kStart = 100 * kSecond;
constexpr std::int64_t kWallAtStart = 1'800'000'000LL * kSecond;  // the wall clock at kStart

// A reflector that drops every dropForward-th probe it is sent and every dropBack-th answer it
// gives (both counted from 1), numbering what it receives from firstNumber on (stateful) or
// copying the sender's numbers (stateless).
struct HandReflector {
  std::uint64_t dropForward = 0;
  std::uint64_t dropBack = 0;
  bool stateful = true;
  std::uint32_t firstNumber = 0;
  bool synchronised = false;
  std::uint64_t probes = 0;
  std::uint64_t numbered = 0;

  // The answer to a probe, if it is to reach the sender.
  std::optional<std::string> Reflect(const std::string& probe, std::int64_t wallNow) {
    ++probes;
    if (dropForward != 0 && probes % dropForward == 0) return std::nullopt;
    const std::optional<StampSenderPacket> in = ParseStampSender(probe);
    if (!in) return std::nullopt;
    const auto number = static_cast<std::uint32_t>(firstNumber + numbered++);
    if (dropBack != 0 && numbered % dropBack == 0) return std::nullopt;
    StampReflectorPacket answer{stateful ? number : in->sequence,
                                NtpOfWall(wallNow + 3'000),
                                ErrorEstimate::Of(synchronised, 1e-6),
                                NtpOfWall(wallNow + 1'000),
                                in->sequence,
                                in->timestamp,
                                in->error,
                                64};
    return BuildStampReflector(answer, probe.size());
  }
};

class StampEngineTest : public testing::Test {
 protected:
  Nanos now = kStart;
  bool synchronised = true;
  HandReflector reflector;
  std::vector<std::string> sent;
  ProbeEngine engine{{
      .send =
          [this](std::span<const char> probe) {
            sent.emplace_back(probe.begin(), probe.end());
            return true;
          },
      .clock = [this] { return now; },
      .runIds = {},
      .wallClock = [this] { return kWallAtStart + (now - kStart); },
      .clockState =
          [this] {
            return ClockState{synchronised, 1e-6};
          },
  }};

  // Polls a millisecond at a time for `span`; every probe sent is reflected, its answer in
  // 100 us.
  void Run(Nanos span, std::optional<std::uint8_t> tos = std::nullopt) {
    std::size_t reflected = sent.size();
    const Nanos until = now + span;
    while (now < until) {
      engine.Poll();
      for (; reflected < sent.size(); ++reflected) {
        const std::int64_t wall = kWallAtStart + (now - kStart);
        if (auto answer = reflector.Reflect(sent[reflected], wall)) {
          engine.Receive(*answer, now + 100'000, tos);
        }
      }
      now += kMillisecond;
    }
    engine.Poll();
  }
};

TEST_F(StampEngineTest, ProbesAreTheRfcsPacketsNumberedFromZeroWithTheWallClocksTime) {
  ASSERT_TRUE(
      engine.Start({.probesPerSecond = 1000, .size = 44, .count = 3, .kind = ProbeKind::kStamp}));
  engine.Poll();
  now += 2 * kMillisecond;
  engine.Poll();
  ASSERT_EQ(sent.size(), 3u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    ASSERT_EQ(sent[i].size(), 44u);
    const std::optional<StampSenderPacket> p = ParseStampSender(sent[i]);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->sequence, i);
    EXPECT_TRUE(p->error.Synchronised()) << "the S bit as the clock state says";
  }
  // Probe 0 went at the start, 1 and 2 in the poll 2 ms later.
  EXPECT_EQ(ParseStampSender(sent[0])->timestamp, NtpOfWall(kWallAtStart));
  EXPECT_EQ(ParseStampSender(sent[2])->timestamp, NtpOfWall(kWallAtStart + 2 * kMillisecond));
}

struct DirectionCase {
  const char* name;
  std::uint32_t firstNumber;  // where the reflector's numbering of this sender stands
  std::uint64_t warmup;
};

class StampDirections : public StampEngineTest,
                        public testing::WithParamInterface<DirectionCase> {};

// Every 10th probe lost on the way there, every 7th answer on the way back: of 100 probes, 10
// never reach the reflector, and of its 90 answers 12 are lost.
TEST_P(StampDirections, LossIsSplitExactlyByTheReflectorsNumbers) {
  reflector.dropForward = 10;
  reflector.dropBack = 7;
  reflector.firstNumber = GetParam().firstNumber;
  const std::uint64_t warmup = GetParam().warmup;
  ASSERT_TRUE(engine.Start({.probesPerSecond = 1000,
                            .size = 64,
                            .count = 100 + warmup,
                            .timeout = 50 * kMillisecond,
                            .kind = ProbeKind::kStamp,
                            .warmup = warmup}));
  if (warmup > 0) {
    // The warm-up probes all come back; the drops begin with the first counted probe.
    HandReflector through;
    through.firstNumber = GetParam().firstNumber;
    for (std::uint64_t i = 0; i < warmup; ++i) {
      engine.Poll();
      ASSERT_EQ(sent.size(), i + 1);
      engine.Receive(*through.Reflect(sent[i], kWallAtStart), now + 1000);
      now += kMillisecond;
    }
    reflector.firstNumber = static_cast<std::uint32_t>(through.firstNumber + through.numbered);
    sent.erase(sent.begin(), sent.end());
  }
  Run(300 * kMillisecond);
  const LinkResults r = engine.Snapshot();
  ASSERT_EQ(r.state, RunState::kFinished);
  EXPECT_EQ(r.sent, 100u);
  EXPECT_EQ(r.received, 78u);
  EXPECT_EQ(r.lost, 22u);
  ASSERT_TRUE(r.lostForward && r.lostBackward);
  EXPECT_EQ(*r.lostForward, 10u);
  EXPECT_EQ(*r.lostBackward, 12u);
  EXPECT_EQ(r.ignored, 0u);
  EXPECT_EQ(r.rtt.count, 78u);
  EXPECT_EQ(r.rtt.minNs, 100'000);
  const std::string text = ResultsText(r);
  EXPECT_NE(text.find("\nLost on the way there: 10; lost on the way back: 12\n"), std::string::npos)
      << text;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, StampDirections,
    testing::Values(DirectionCase{"a_fresh_session", 0, 0},
                    DirectionCase{"a_session_going_on_from_an_earlier_run", 5000, 0},
                    DirectionCase{"after_a_warmup_of_20", 0, 20}),
    [](const testing::TestParamInfo<DirectionCase>& row) { return row.param.name; });

TEST_F(StampEngineTest, AStatelessReflectorGivesNoDirectionAndOneWayNeedsBothClocks) {
  reflector.stateful = false;
  reflector.dropForward = 4;
  reflector.synchronised = false;
  ASSERT_TRUE(engine.Start({.probesPerSecond = 1000,
                            .size = 44,
                            .count = 20,
                            .timeout = 50 * kMillisecond,
                            .kind = ProbeKind::kStamp,
                            .reflector = ReflectorKind::kStateless}));
  Run(200 * kMillisecond, std::uint8_t{0});
  LinkResults r = engine.Snapshot();
  EXPECT_EQ(r.lost, 5u);
  EXPECT_FALSE(r.lostForward);
  EXPECT_FALSE(r.lostBackward);
  EXPECT_EQ(r.forward.count, 0u) << "the reflector's clock is not synchronised";
  const std::string json = ResultsJson(r, {});
  EXPECT_NE(json.find("\"lost_forward\":null,\"lost_backward\":null"), std::string::npos);
  EXPECT_NE(json.find("\"one_way_ms\":null"), std::string::npos);

  // Both synchronised: the reflector received 1 us after the send and answered 3 us after it;
  // the answer came 100 us after the send.
  reflector = HandReflector{};
  reflector.synchronised = true;
  sent.clear();
  ASSERT_TRUE(engine.Start({.probesPerSecond = 1000,
                            .size = 44,
                            .count = 20,
                            .timeout = 50 * kMillisecond,
                            .kind = ProbeKind::kStamp,
                            .dscp = 46}));
  Run(200 * kMillisecond, std::uint8_t{0});
  r = engine.Snapshot();
  EXPECT_EQ(r.received, 20u);
  ASSERT_EQ(r.forward.count, 20u);
  EXPECT_NEAR(static_cast<double>(r.forward.medianNs), 1'000, 2);
  EXPECT_NEAR(static_cast<double>(r.backward.medianNs), 97'000, 2);
  EXPECT_EQ(r.dscpBackSeen, 1u) << "every answer with DSCP 0";
  EXPECT_NE(ResultsText(r).find("\nDSCP: sent EF (46), came back with 0 (CS0)\n"),
            std::string::npos)
      << ResultsText(r);
}

TEST_F(StampEngineTest, AnAnswerToAnotherRunOrOfAnotherFormIsIgnored) {
  ASSERT_TRUE(
      engine.Start({.probesPerSecond = 1000, .size = 44, .count = 2, .kind = ProbeKind::kStamp}));
  engine.Poll();
  ASSERT_EQ(sent.size(), 1u);
  // Probe 0's number with another timestamp (an earlier run's), a sender's packet, an echo.
  StampSenderPacket other = *ParseStampSender(sent[0]);
  other.timestamp += 1ULL << 32;
  engine.Receive(*HandReflector{}.Reflect(BuildStampSender(other, 44), kWallAtStart), now);
  engine.Receive(sent[0], now);
  engine.Receive(std::string("PELLOW"), now);
  EXPECT_EQ(engine.Snapshot().ignored, 3u);
  EXPECT_EQ(engine.Snapshot().received, 0u);
  engine.Receive(*HandReflector{}.Reflect(sent[0], kWallAtStart), now);
  EXPECT_EQ(engine.Snapshot().received, 1u);
}

TEST_F(StampEngineTest, ADurationEndsTheSendingAndIntervalsReportWhatHappenedInThem) {
  ASSERT_TRUE(engine.Start({.probesPerSecond = 100,
                            .size = 44,
                            .count = 0,
                            .timeout = 50 * kMillisecond,
                            .kind = ProbeKind::kStamp,
                            .duration = 500 * kMillisecond}));
  Run(245 * kMillisecond);  // probes 0 to 24 went, at 0 to 240 ms
  const IntervalFigures first = engine.TakeInterval();
  EXPECT_EQ(first.startNs, 0);
  EXPECT_EQ(first.sent, 25u);
  EXPECT_EQ(first.received, 25u);
  EXPECT_EQ(first.rtt.count, 25u);
  Run(1000 * kMillisecond);
  const LinkResults r = engine.Snapshot();
  EXPECT_EQ(r.state, RunState::kFinished);
  EXPECT_EQ(r.sent, 50u) << "500 ms at 100 probes/s";
  const IntervalFigures second = engine.TakeInterval();
  EXPECT_EQ(second.startNs, first.endNs);
  EXPECT_EQ(second.sent, 25u);
}

}  // namespace
}  // namespace linktest
