#include "linktest/echo_loop_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <utility>

#include "linktest/probe_format.h"

namespace linktest {
namespace {

const EchoPeer kA = EchoPeer::Ipv4(0x0100007f, 40001);
const EchoPeer kB = EchoPeer::Ipv4(0x0100007f, 40002);

EchoPeer V6(std::uint8_t last, std::uint16_t port) {
  std::array<std::uint8_t, 16> bytes{0x20, 0x01, 0x0d, 0xb8};
  bytes[15] = last;
  return EchoPeer::Ipv6(bytes, port);
}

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
  EXPECT_TRUE(Allow(guard, kA, "y", 1 * kSecond + 4));  // something else from A is new
  // ...and does not make A's earlier datagram new again: taking turns is no way around the guard.
  EXPECT_FALSE(Allow(guard, kA, "x", 1 * kSecond + 5));
  EXPECT_TRUE(Allow(guard, kB, "y", 1 * kSecond + 6));
}

TEST(EchoLoopGuard, EmptyDatagramsBounceLikeAnyOther) {
  EchoLoopGuard guard({.maxBounces = 0});
  EXPECT_TRUE(Allow(guard, kA, "", kSecond));
  EXPECT_FALSE(Allow(guard, kA, "", kSecond + 1));
}

TEST(EchoLoopGuard, RemembersAFixedNumberOfPeersTheQuietestForgottenFirst) {
  EchoLoopGuard guard({.maxBounces = 0, .peers = 4});
  for (std::uint16_t port = 1; port <= 4; ++port) {
    ASSERT_TRUE(Allow(guard, EchoPeer::Ipv4(1, port), "x", kSecond + port));
  }
  ASSERT_FALSE(Allow(guard, EchoPeer::Ipv4(1, 1), "x", kSecond + 10));  // heard from again: kept
  ASSERT_TRUE(Allow(guard, EchoPeer::Ipv4(1, 5), "x", kSecond + 11));   // takes the place of port 2
  EXPECT_TRUE(Allow(guard, EchoPeer::Ipv4(1, 2), "x", kSecond + 12));   // forgotten, so new again
  EXPECT_FALSE(Allow(guard, EchoPeer::Ipv4(1, 1), "x", kSecond + 13));
}

TEST(EchoLoopGuard, ClearForgetsEveryPeer) {
  EchoLoopGuard guard({.maxBounces = 0});
  ASSERT_TRUE(Allow(guard, kA, "x", kSecond));
  guard.Clear();
  EXPECT_TRUE(Allow(guard, kA, "x", kSecond + 1));
  EXPECT_EQ(guard.Refused(), 0u);
}

struct ManyCase {
  const char* name;
  int distinct;          // datagrams spoofed into the loop at once
  std::size_t size = 0;  // each padded to this many bytes
};

class EchoLoopGuardMany : public testing::TestWithParam<ManyCase> {};

// A third party spoofs many distinct datagrams to copy A as if from copy B, all at once: they
// circulate between the two copies taking turns, each datagram coming back after all the others.
// Every one of them stops after its allowance, long before 2 s of a fast path.
TEST_P(EchoLoopGuardMany, DatagramsTakingTurnsStopToo) {
  const ManyCase& c = GetParam();
  EchoLoopGuard guardOfA;
  EchoLoopGuard guardOfB;
  std::deque<std::pair<std::string, bool>> inFlight;  // bytes, at B
  for (int i = 0; i < c.distinct; ++i) {
    std::string bytes = "spoofed " + std::to_string(i);
    bytes.resize(std::max(bytes.size(), c.size), '.');
    inFlight.emplace_back(bytes, false);
  }
  Nanos now = kSecond;
  std::uint64_t echoes = 0;
  while (!inFlight.empty() && echoes < 100'000'000) {
    auto [bytes, atB] = inFlight.front();
    inFlight.pop_front();
    now += 1'000;  // a million datagrams a second
    EchoLoopGuard& guard = atB ? guardOfB : guardOfA;
    if (!Allow(guard, atB ? kA : kB, bytes, now)) continue;
    ++echoes;
    inFlight.emplace_back(bytes, !atB);
  }
  EXPECT_TRUE(inFlight.empty());
  EXPECT_LE(now - kSecond, 2 * kSecond);
  // Each datagram: the first echo and three bounces at each copy, however many more bytes are
  // bouncing than the guard keeps to confirm refusals.
  EXPECT_EQ(echoes, static_cast<std::uint64_t>(c.distinct) * 8);
  EXPECT_EQ(guardOfA.Refused() + guardOfB.Refused(), static_cast<std::uint64_t>(c.distinct));
}

INSTANTIATE_TEST_SUITE_P(Cases, EchoLoopGuardMany,
                         testing::Values(ManyCase{"two", 2}, ManyCase{"fifty", 50},
                                         ManyCase{"a_thousand", 1000},
                                         ManyCase{"a_thousand_of_2048_bytes", 1000, 2048},
                                         ManyCase{"fifty_of_the_longest", 50, 65507}),
                         [](const testing::TestParamInfo<ManyCase>& row) {
                           return std::string(row.param.name);
                         });

// A digest only points at the echo a datagram may be the bounce of: with digests of one bit,
// half of all datagrams share one, and still none is refused but a true repeat, byte for byte.
TEST(EchoLoopGuard, ARefusalIsConfirmedByteForByte) {
  EchoLoopGuard guard({.window = kSecond, .maxBounces = 3, .digestBits = 1});
  for (int i = 0; i < 200; ++i) {
    const std::string bytes = "datagram " + std::to_string(i);
    ASSERT_TRUE(Allow(guard, kA, bytes, kSecond + i * kMillisecond)) << bytes;
  }
  EXPECT_EQ(guard.Refused(), 0u);
  std::string answered;
  for (int i = 0; i < 6; ++i) answered += Allow(guard, kB, "ping", 2 * kSecond + i) ? 'y' : 'n';
  EXPECT_EQ(answered, "yyyynn");
  // The same length and all but the last byte: not a repeat.
  EXPECT_TRUE(Allow(guard, kB, "pinG", 2 * kSecond + 10));
}

TEST(EchoLoopGuard, AClientCyclingThroughAFewTextsIsRefusedOnTheFourthRepeat) {
  EchoLoopGuard guard({.window = kSecond, .maxBounces = 3});
  std::string answered;
  for (int round = 0; round < 5; ++round) {
    for (const char* text : {"one", "two", "three"}) {
      answered += Allow(guard, kA, text, kSecond + round * 10 * kMillisecond) ? 'y' : 'n';
    }
  }
  EXPECT_EQ(answered, "yyyyyyyyyyyynnn");
}

TEST(EchoLoopGuard, PeersAreTheirWholeAddress) {
  EchoLoopGuard guard({.maxBounces = 0});
  // IPv6 peers that differ in one byte, or in the port only, are apart.
  EXPECT_TRUE(Allow(guard, V6(1, 7), "x", kSecond));
  EXPECT_TRUE(Allow(guard, V6(2, 7), "x", kSecond + 1));
  EXPECT_TRUE(Allow(guard, V6(1, 8), "x", kSecond + 2));
  EXPECT_FALSE(Allow(guard, V6(1, 7), "x", kSecond + 3));
  // An IPv4-mapped peer is its IPv4 address.
  std::array<std::uint8_t, 16> mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1};
  EXPECT_TRUE(Allow(guard, kA, "y", kSecond + 4));
  EXPECT_FALSE(Allow(guard, EchoPeer::Ipv6(mapped, kA.port), "y", kSecond + 5));
}

struct OwnCase {
  const char* name;
  EchoPeer peer;
  bool refused;
};

class EchoLoopGuardOwn : public testing::TestWithParam<OwnCase> {};

const EchoPeer kHostAddress = EchoPeer::Ipv4(0x0a02000a, 0);  // 10.0.2.10, the host's own

// A copy on port 40001 never echoes to itself, whatever the bytes.
TEST_P(EchoLoopGuardOwn, NeverToItsOwnPortOnItsOwnAddresses) {
  const OwnCase& c = GetParam();
  EchoLoopGuard guard;
  guard.SetOwnEndpoint(40001, {kHostAddress});
  EXPECT_EQ(!Allow(guard, c.peer, "first of its kind", kSecond), c.refused);
  EXPECT_EQ(guard.Refused(), c.refused ? 1u : 0u);
}

std::array<std::uint8_t, 16> Bytes6(std::initializer_list<std::uint8_t> tail) {
  std::array<std::uint8_t, 16> bytes{};
  std::copy(tail.begin(), tail.end(), bytes.end() - static_cast<std::ptrdiff_t>(tail.size()));
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EchoLoopGuardOwn,
    testing::Values(OwnCase{"loopback", EchoPeer::Ipv4(0x0100007f, 40001), true},
                    OwnCase{"other_loopback", EchoPeer::Ipv4(0x0302017f, 40001), true},
                    OwnCase{"unspecified", EchoPeer::Ipv4(0, 40001), true},
                    OwnCase{"host_address", EchoPeer::Ipv4(0x0a02000a, 40001), true},
                    OwnCase{"ipv6_loopback", EchoPeer::Ipv6(Bytes6({1}), 40001), true},
                    OwnCase{"mapped_loopback",
                            EchoPeer::Ipv6(Bytes6({0xff, 0xff, 127, 0, 0, 1}), 40001), true},
                    OwnCase{"mapped_host_address",
                            EchoPeer::Ipv6(Bytes6({0xff, 0xff, 10, 0, 2, 10}), 40001), true},
                    OwnCase{"loopback_other_port", EchoPeer::Ipv4(0x0100007f, 40002), false},
                    OwnCase{"other_host_same_port", EchoPeer::Ipv4(0x0b02000a, 40001), false}),
    [](const testing::TestParamInfo<OwnCase>& row) { return std::string(row.param.name); });

TEST(EchoLoopGuard, MemoryStaysUnderAMegabyteWhateverThePeersDo) {
  EchoLoopGuard guard({.maxBounces = 0});
  const std::size_t before = guard.MemoryBytes();
  for (std::uint32_t i = 0; i < 100'000; ++i) {
    ASSERT_TRUE(Allow(guard, EchoPeer::Ipv4(i, static_cast<std::uint16_t>(i)),
                      std::string(1 + i % 100, 'x'), kSecond + i));
  }
  EXPECT_EQ(guard.MemoryBytes(), before);
  EXPECT_LT(guard.MemoryBytes(), 1'000'000u);
  // The newest peers are still remembered.
  EXPECT_FALSE(Allow(guard, EchoPeer::Ipv4(99'999, 99'999 % 65536), std::string(100, 'x'),
                     kSecond + 100'000));
}

TEST(EchoLoopGuard, TheWindowFollowsTheTick) {
  EXPECT_EQ(LoopWindowFor(0), kSecond);
  EXPECT_EQ(LoopWindowFor(100 * kMillisecond), kSecond);
  EXPECT_EQ(LoopWindowFor(2 * kSecond), 4500 * kMillisecond);
}

}  // namespace
}  // namespace linktest
