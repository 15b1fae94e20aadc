// STAMP's test packets against RFC 8762's layout, byte for byte, from packets this test builds by
// hand; the NTP timestamps and error estimates; and the stateful reflector's sessions.

#include "linktest/stamp_packet.h"

#include <gtest/gtest.h>

#include <string>

#include "linktest/stamp_reflector.h"

namespace linktest {
namespace {

// Bytes from a list of hex pairs, blanks ignored.
std::string Hex(const char* text) {
  // Digits must come in whole pairs with blanks only between pairs: std::string(at, 2) takes two
  // characters whatever they are, so a lone last digit would take the terminator with it and carry
  // the loop past the end.
  std::string bytes;
  for (const char* at = text; *at != '\0';) {
    if (*at == ' ') {
      ++at;
      continue;
    }
    bytes += static_cast<char>(std::stoi(std::string(at, 2), nullptr, 16));
    at += 2;
  }
  return bytes;
}

// A session-sender packet: sequence 0x01020304, timestamp 0x0a0b0c0d0e0f1011, error estimate
// S=1 Z=0 scale 2 multiplier 3 (0x8203), then 30 bytes MBZ.
const char* kSenderHex =
    "01020304 0a0b0c0d0e0f1011 8203"
    " 000000000000000000000000000000 000000000000000000000000000000";
// A session-reflector packet: sequence 7, timestamp 0x1112131415161718, error 0x0001 (S=0),
// MBZ(2), receive timestamp 0x2122232425262728, sender sequence 0x01020304, sender timestamp
// 0x0a0b0c0d0e0f1011, sender error 0x8203, MBZ(2), sender TTL 63, MBZ(3).
const char* kReflectorHex =
    "00000007 1112131415161718 0001 0000 2122232425262728 01020304 0a0b0c0d0e0f1011 8203 0000"
    " 3f 000000";

const StampSenderPacket kSender{0x01020304, 0x0a0b0c0d0e0f1011, {0x8203}};
// Field by field the values of kReflectorHex, in wire order but without the three MBZ gaps, so
// that a field read from the wrong offset shows up as a wrong value.
const StampReflectorPacket kReflector{7,          0x1112131415161718, {0x0001}, 0x2122232425262728,
                                      0x01020304, 0x0a0b0c0d0e0f1011, {0x8203}, 63};

TEST(StampPacket, TheSendersPacketIsTheRfcsFortyFourBytesPaddedWithZeros) {
  const std::string expected = Hex(kSenderHex);
  ASSERT_EQ(expected.size(), kStampPacketSize);
  EXPECT_EQ(BuildStampSender(kSender, 44), expected);
  EXPECT_EQ(BuildStampSender(kSender, 64), expected + std::string(20, '\0'));
  EXPECT_EQ(BuildStampSender(kSender, 10), expected) << "never shorter than the base packet";
  EXPECT_EQ(ParseStampSender(expected), kSender);
  // Bytes past the 44th are ignored, though a non-zero byte inside the MBZ run is refused; a
  // longer probe is still a probe.
  EXPECT_EQ(ParseStampSender(expected + "padding is not looked at"), kSender);
}

TEST(StampPacket, TheReflectorsPacketIsTheRfcsFortyFourBytes) {
  const std::string expected = Hex(kReflectorHex);
  ASSERT_EQ(expected.size(), kStampPacketSize);
  EXPECT_EQ(BuildStampReflector(kReflector, 44), expected);
  EXPECT_EQ(BuildStampReflector(kReflector, 100), expected + std::string(56, '\0'));
  EXPECT_EQ(ParseStampReflector(expected), kReflector);
}

struct Rejected {
  const char* name;
  bool reflector;      // which parser
  std::size_t offset;  // a byte set to 1 there; kStampPacketSize: the packet cut by one byte
};

class StampRejects : public testing::TestWithParam<Rejected> {};

TEST_P(StampRejects, APacketTooShortOrWithAnMbzBitSet) {
  std::string bytes = Hex(GetParam().reflector ? kReflectorHex : kSenderHex);
  // Offsets run from 0 to 43, so 44 can't name a byte and is free to mean the cut packet of 43
  // bytes.
  if (GetParam().offset == kStampPacketSize) {
    bytes.pop_back();
  } else {
    bytes[GetParam().offset] = 1;
  }
  if (GetParam().reflector) {
    EXPECT_FALSE(ParseStampReflector(bytes));
  } else {
    EXPECT_FALSE(ParseStampSender(bytes));
  }
}

// The offsets follow from the field sizes. In the sender's packet 4 + 8 + 2 bytes come first, so
// MBZ is 14 to 43. In the reflector's, MBZ is 14 to 15, 38 to 39 and, after the TTL at 40, 41 to
// 43.
INSTANTIATE_TEST_SUITE_P(Cases, StampRejects,
                         testing::Values(Rejected{"sender_43_bytes", false, kStampPacketSize},
                                         Rejected{"sender_first_mbz", false, 14},
                                         Rejected{"sender_last_mbz", false, 43},
                                         Rejected{"reflector_43_bytes", true, kStampPacketSize},
                                         Rejected{"reflector_mbz_after_error", true, 15},
                                         Rejected{"reflector_mbz_after_sender_error", true, 38},
                                         Rejected{"reflector_mbz_after_ttl", true, 41},
                                         Rejected{"reflector_last_mbz", true, 43}),
                         [](const testing::TestParamInfo<Rejected>& row) {
                           // gtest builds the test's name from this, so row names must be unique
                           // and hold only letters, digits and underscores.
                           return row.param.name;
                         });

TEST(StampPacket, AReflectorsAnswerIsNoSendersProbe) {
  // Two reflectors facing each other do not answer each other's answers.
  EXPECT_FALSE(ParseStampSender(Hex(kReflectorHex)));
}

TEST(NtpTime, SecondsSince1900AndTheFractionInTwoToTheMinus32) {
  EXPECT_EQ(NtpOfWall(0), 0x83AA7E80'00000000ULL);  // 1970 is 2,208,988,800 s after 1900
  EXPECT_EQ(NtpOfWall(500'000'000), 0x83AA7E80'80000000ULL);
  // 1.25 s is one whole second more in the upper 32 bits and a quarter of 2^32, 0x40000000, in the
  // lower.
  EXPECT_EQ(NtpOfWall(1'250'000'000), 0x83AA7E81'40000000ULL);
  EXPECT_EQ(NtpOfWall(-1'000'000'000), 0x83AA7E7F'00000000ULL);
  EXPECT_EQ(WallOfNtp(0x83AA7E81'40000000ULL), 1'250'000'000);
  // A fraction step is about 0.23 ns, finer than a nanosecond, so rounding down on the way there
  // and back loses at most 1 ns.
  for (const std::int64_t wall : {1'798'000'000'123'456'789LL, 1LL, 999'999'999LL}) {
    const std::int64_t back = WallOfNtp(NtpOfWall(wall));
    EXPECT_LE(back, wall);
    EXPECT_GE(back, wall - 1) << "to the nanosecond below";
  }
}

TEST(ErrorEstimate, TheSmallestScaleAndMultiplierNotBelowTheError) {
  struct Case {
    bool synchronised;
    double seconds;
    std::uint16_t bits;
  };
  // S is the top bit, the scale bits 8 to 13 and the multiplier the low 8, worth multiplier *
  // 2^(scale - 32) s. For 0.001 s, 4,294,967.3 units need scale 15, since 14 would ask for a
  // multiplier of 263; 131.07 rounds up to 132, giving 0x0F84.
  const Case cases[] = {
      {true, 0, 0x8001},  // never multiplier 0
      {false, 0, 0x0001},
      {true, 255.0 / 4294967296.0, 0x80FF},  // 255 units of 2^-32 s at scale 0
      {true, 256.0 / 4294967296.0, 0x8180},  // 128 at scale 1
      {false, 0.001, 0x0F84},                // 132 * 2^(15-32) s = 1.007 ms
      {true, 1e30, 0xBFFF},                  // the largest there is
  };
  for (const Case& c : cases) {
    const ErrorEstimate e = ErrorEstimate::Of(c.synchronised, c.seconds);
    EXPECT_EQ(e.bits, c.bits) << c.seconds;
    EXPECT_EQ(e.Synchronised(), c.synchronised);
    // 1e30 s is beyond the format's largest value, 255 * 2^31 s, so that case can't promise an
    // estimate at or above the error.
    if (c.seconds < 1e9) {
      EXPECT_GE(e.Seconds(), c.seconds);
    }
  }
}

ReflectorPeer Peer(std::uint8_t last, std::uint16_t port) {
  ReflectorPeer peer;
  peer.address = {127, 0, 0, last};
  peer.port = port;
  return peer;
}

TEST(StampReflector, EachSessionNumbersItsAnswersFromZeroAndCopiesTheProbe) {
  std::int64_t wall = 1'000 * 1'000'000'000LL;
  StampReflector reflector({.maxSessions = 10,
                            .idle = 60 * kSecond,
                            .clockState =
                                [] {
                                  return ClockState{true, 0.001};
                                },
                            .wallClock = [&] { return wall; }});
  std::string out;
  const std::string probe = BuildStampSender(kSender, 80);
  // The receive time is passed in and the send time comes from wallClock; being 2 us apart, they
  // would show up if swapped.
  ASSERT_TRUE(reflector.Answer(Peer(1, 5000), probe, wall - 2'000, 64, kSecond, out));
  ASSERT_EQ(out.size(), 80u) << "as long as the probe";
  std::optional<StampReflectorPacket> answer = ParseStampReflector(out);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->sequence, 0u);
  EXPECT_EQ(answer->timestamp, NtpOfWall(wall));
  EXPECT_EQ(answer->receiveTimestamp, NtpOfWall(wall - 2'000));
  EXPECT_EQ(answer->senderSequence, kSender.sequence);
  EXPECT_EQ(answer->senderTimestamp, kSender.timestamp);
  EXPECT_EQ(answer->senderError, kSender.error);
  EXPECT_EQ(answer->senderTtl, 64);
  EXPECT_TRUE(answer->error.Synchronised());
  EXPECT_EQ(out.substr(kStampPacketSize), std::string(80 - kStampPacketSize, '\0'));

  ASSERT_TRUE(reflector.Answer(Peer(1, 5000), probe, wall, 64, kSecond, out));
  EXPECT_EQ(ParseStampReflector(out)->sequence, 1u);
  ASSERT_TRUE(reflector.Answer(Peer(1, 5001), probe, wall, 64, kSecond, out));
  EXPECT_EQ(ParseStampReflector(out)->sequence, 0u) << "another port, another session";
  EXPECT_EQ(reflector.Sessions(), 2u);

  out = "kept";
  // Five bytes are too short and a reflector's packet breaks the sender's MBZ rule: both are
  // counted as ignored, leaving out and the answered count of 3 alone.
  EXPECT_FALSE(reflector.Answer(Peer(1, 5000), std::string("hello"), wall, 64, kSecond, out));
  EXPECT_FALSE(reflector.Answer(Peer(1, 5000), Hex(kReflectorHex), wall, 64, kSecond, out));
  EXPECT_EQ(out, "kept");
  EXPECT_EQ(reflector.Ignored(), 2u);
  EXPECT_EQ(reflector.Answered(), 3u);
}

TEST(StampReflector, AtMostMaxSessionsAndAnIdleOneIsForgotten) {
  StampReflector reflector({.maxSessions = 2,
                            .idle = 60 * kSecond,
                            .clockState = [] { return ClockState{}; },
                            .wallClock = {}});
  std::string out;
  const std::string probe = BuildStampSender(kSender, 44);
  ASSERT_TRUE(reflector.Answer(Peer(1, 1), probe, 0, 64, 0, out));
  ASSERT_TRUE(reflector.Answer(Peer(2, 1), probe, 0, 64, 30 * kSecond, out));
  // At 40 s the two sessions have been idle for 40 s and 10 s, both under the 60 s limit, so
  // neither gives up its place.
  EXPECT_FALSE(reflector.Answer(Peer(3, 1), probe, 0, 64, 40 * kSecond, out)) << "no room";
  EXPECT_EQ(reflector.Refused(), 1u);
  // 60 s after its last probe the first session is forgotten, and the third finds room.
  ASSERT_TRUE(reflector.Answer(Peer(3, 1), probe, 0, 64, 60 * kSecond, out));
  EXPECT_EQ(ParseStampReflector(out)->sequence, 0u);
  // By now the second session has been idle for 65 s and makes way, while the third, idle for 35
  // s, stays: two sessions again.
  ASSERT_TRUE(reflector.Answer(Peer(1, 1), probe, 0, 64, 95 * kSecond, out));
  EXPECT_EQ(ParseStampReflector(out)->sequence, 0u) << "the first one starts afresh";
  EXPECT_EQ(reflector.Sessions(), 2u);
}

}  // namespace
}  // namespace linktest
