#include "linktest/echo_loop_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "linktest/probe_format.h"

namespace linktest {
namespace {

const EchoPeer kA{0x7f000001, 40001};
const EchoPeer kB{0x7f000001, 40002};

bool Allow(EchoLoopGuard& guard, const EchoPeer& from, const std::string& bytes, Nanos at) {
  return guard.AllowEcho(from, bytes, at);
}

struct LoopCase {
  const char* name;
  Nanos hop;  // from one copy's echo to the other copy's
  EchoGuardLimits limits;
  int echoes;  // both copies together, until the datagram stops
};

class EchoLoopGuardLoop : public testing::TestWithParam<LoopCase> {};

// Copy A sends one datagram to copy B; both echo everything through their own guard. The loop
// stops after the same number of echoes whatever the path's speed.
TEST_P(EchoLoopGuardLoop, TwoEchoingCopiesFacingEachOtherStop) {
  const LoopCase& c = GetParam();
  EchoLoopGuard guardOfA(c.limits);
  EchoLoopGuard guardOfB(c.limits);
  const std::string datagram = "hello";
  Nanos now = kSecond;
  int echoes = 0;
  bool atB = true;  // where the datagram is
  for (int hop = 0; hop < 1000; ++hop) {
    now += c.hop;
    EchoLoopGuard& guard = atB ? guardOfB : guardOfA;
    if (!Allow(guard, atB ? kA : kB, datagram, now)) break;
    ++echoes;
    atB = !atB;
  }
  EXPECT_EQ(echoes, c.echoes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EchoLoopGuardLoop,
    testing::Values(
        LoopCase{"loopback_capture_all", 20'000, {}, 8},
        LoopCase{"wide_area_path", 300 * kMillisecond, {}, 8},
        LoopCase{"no_bounce_allowed", 20'000, {.maxBounces = 0}, 2},
        // Both copies read once a tick of 2 s: the window follows the tick.
        LoopCase{"one_read_per_tick", 2 * kSecond, {.window = LoopWindowFor(2 * kSecond)}, 8}),
    [](const testing::TestParamInfo<LoopCase>& row) { return std::string(row.param.name); });

TEST(EchoLoopGuard, EveryProbeAndEveryChangedDatagramIsEchoed) {
  EchoLoopGuard guard;
  for (std::uint64_t i = 0; i < 1000; ++i) {
    const std::string probe = BuildProbe({0xabcdef01, i, 5'000'000 + i}, 64);
    ASSERT_TRUE(Allow(guard, kA, probe, static_cast<Nanos>(i) * 1000)) << i;
  }
  EXPECT_EQ(guard.Refused(), 0u);
}

TEST(EchoLoopGuard, APeerRepeatingTheSameTextSlowlyIsAlwaysEchoed) {
  EchoLoopGuard guard;
  for (int press = 0; press < 10; ++press) {
    EXPECT_TRUE(Allow(guard, kA, "ping", kSecond + press * 1'500 * kMillisecond)) << press;
  }
}

TEST(EchoLoopGuard, AQuickRepeaterGetsTheAllowanceThenOneEchoPerWindow) {
  EchoLoopGuard guard({.window = kSecond, .maxBounces = 3});
  std::string answered;
  for (int ms = 0; ms <= 1500; ms += 100) {
    answered += Allow(guard, kA, "ping", kSecond + ms * kMillisecond) ? 'y' : 'n';
  }
  // Echoed at 0, 100, 200, 300 ms; then refused up to a window after the last echo (1300 ms
  // included), and from 1400 ms on it starts afresh.
  EXPECT_EQ(answered, "yyyynnnnnnnnnnyy");
  EXPECT_EQ(guard.Refused(), 10u);
}

TEST(EchoLoopGuard, PeersAreJudgedApart) {
  EchoLoopGuard guard({.maxBounces = 0});
  EXPECT_TRUE(Allow(guard, kA, "x", 1 * kSecond));
  EXPECT_TRUE(Allow(guard, kB, "x", 1 * kSecond + 1));
  EXPECT_FALSE(Allow(guard, kA, "x", 1 * kSecond + 2));
  EXPECT_FALSE(Allow(guard, kB, "x", 1 * kSecond + 3));
  EXPECT_TRUE(Allow(guard, kA, "y", 1 * kSecond + 4));  // something else from A starts afresh
  EXPECT_TRUE(Allow(guard, kA, "x", 1 * kSecond + 5));
}

TEST(EchoLoopGuard, EmptyDatagramsBounceLikeAnyOther) {
  EchoLoopGuard guard({.maxBounces = 0});
  EXPECT_TRUE(Allow(guard, kA, "", kSecond));
  EXPECT_FALSE(Allow(guard, kA, "", kSecond + 1));
}

TEST(EchoLoopGuard, RemembersAFixedNumberOfPeersTheQuietestForgottenFirst) {
  EchoLoopGuard guard({.maxBounces = 0, .peers = 4});
  for (std::uint16_t port = 1; port <= 4; ++port) {
    ASSERT_TRUE(Allow(guard, {1, port}, "x", kSecond + port));
  }
  ASSERT_FALSE(Allow(guard, {1, 1}, "x", kSecond + 10));  // heard from again: kept
  ASSERT_TRUE(Allow(guard, {1, 5}, "x", kSecond + 11));   // takes the place of port 2
  EXPECT_TRUE(Allow(guard, {1, 2}, "x", kSecond + 12));   // forgotten, so new again
  EXPECT_FALSE(Allow(guard, {1, 1}, "x", kSecond + 13));
}

TEST(EchoLoopGuard, ClearForgetsEveryPeer) {
  EchoLoopGuard guard({.maxBounces = 0});
  ASSERT_TRUE(Allow(guard, kA, "x", kSecond));
  guard.Clear();
  EXPECT_TRUE(Allow(guard, kA, "x", kSecond + 1));
  EXPECT_EQ(guard.Refused(), 0u);
}

TEST(EchoLoopGuard, TheWindowFollowsTheTick) {
  EXPECT_EQ(LoopWindowFor(0), kSecond);
  EXPECT_EQ(LoopWindowFor(100 * kMillisecond), kSecond);
  EXPECT_EQ(LoopWindowFor(2 * kSecond), 4500 * kMillisecond);
}

}  // namespace
}  // namespace linktest
