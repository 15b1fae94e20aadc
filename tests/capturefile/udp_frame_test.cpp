/*
 * Builds link-layer frames byte by byte and checks that ReadUdpFrame finds the UDP datagram
 * inside, or gives the reason there is none. The builders nest from the inside out: UDP goes into
 * IPv4 or IPv6, and that into an Ethernet, cooked or loopback header. The table pairs such frames
 * with a link type and an expected outcome, and one parameterized test reads them all. A separate
 * test covers which link types are known.
 */
#include "capturefile/udp_frame.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace capturefile {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The length field counts the 8 header bytes too, so "payload" gives 15. The checksum stays zero,
// and the table still expects these datagrams to be found, over IPv6 as well.
Bytes Udp(std::uint16_t from, std::uint16_t to, const std::string& payload) {
  const auto length = static_cast<std::uint16_t>(8 + payload.size());
  Bytes bytes = {static_cast<std::uint8_t>(from >> 8),
                 static_cast<std::uint8_t>(from),
                 static_cast<std::uint8_t>(to >> 8),
                 static_cast<std::uint8_t>(to),
                 static_cast<std::uint8_t>(length >> 8),
                 static_cast<std::uint8_t>(length),
                 0,
                 0};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

// 0x45 is version 4 with a header of five 32-bit words, the same 20 bytes that are added to the
// total: 35 for the 15-byte datagram. The header checksum is left zero, so a reader that verified
// it would fail the table's IPv4 rows.
Bytes Ipv4(const Bytes& transport, std::uint8_t protocol = 17, std::uint16_t fragment = 0) {
  const auto total = static_cast<std::uint16_t>(20 + transport.size());
  Bytes bytes = {0x45,
                 0,
                 static_cast<std::uint8_t>(total >> 8),
                 static_cast<std::uint8_t>(total),
                 0,
                 1,
                 static_cast<std::uint8_t>(fragment >> 8),
                 static_cast<std::uint8_t>(fragment),
                 64,
                 protocol,
                 0,
                 0,
                 127,
                 0,
                 0,
                 1,
                 127,
                 0,
                 0,
                 1};
  bytes.insert(bytes.end(), transport.begin(), transport.end());
  return bytes;
}

// Unlike the IPv4 total, this length leaves out the 40-byte fixed header. Extension headers are
// passed in at the front of transport and so are counted.
Bytes Ipv6(const Bytes& transport, std::uint8_t next = 17) {
  const auto length = static_cast<std::uint16_t>(transport.size());
  Bytes bytes = {
      0x60, 0, 0, 0, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length),
      next, 64};
  // Source and destination take 16 bytes apiece; setting the last byte of both makes them ::1.
  for (int i = 0; i < 32; ++i) bytes.push_back(i == 15 || i == 31 ? 1 : 0);
  bytes.insert(bytes.end(), transport.begin(), transport.end());
  return bytes;
}

// Takes head by value, so the shared constants below can be extended without being changed.
Bytes Join(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The VLAN tag goes between the 12 address bytes and the real type, which moves the type from
// offset 12 to 16 and the payload from 14 to 18.
Bytes Ethernet(std::uint16_t type, const Bytes& payload, bool vlan = false) {
  Bytes head(12, 0xAA);
  if (vlan) head.insert(head.end(), {0x81, 0x00, 0x00, 0x05});
  head.push_back(static_cast<std::uint8_t>(type >> 8));
  head.push_back(static_cast<std::uint8_t>(type));
  return Join(head, payload);
}

// The protocol is the last field of the 16-byte header here; in version 2 it comes first, in a
// header of 20.
Bytes CookedV1(std::uint16_t type, const Bytes& payload) {
  Bytes head(14, 0);
  head.push_back(static_cast<std::uint8_t>(type >> 8));
  head.push_back(static_cast<std::uint8_t>(type));
  return Join(head, payload);
}

Bytes CookedV2(std::uint16_t type, const Bytes& payload) {
  Bytes head(20, 0);
  head[0] = static_cast<std::uint8_t>(type >> 8);
  head[1] = static_cast<std::uint8_t>(type);
  return Join(head, payload);
}

struct FrameCase {
  const char* name;
  int linkType;
  Bytes bytes;
  std::uint32_t originalLength;  // 0: the captured length
  bool udp;
  SkipReason skipped;
  bool ipv6;
};

class UdpFrames : public testing::TestWithParam<FrameCase> {};

// Rows with a datagram share the same ports and payload, so the expected values can be written
// here and only the IP version comes from the row.
TEST_P(UdpFrames, FindTheDatagramOrSayWhyThereIsNone) {
  const FrameCase& c = GetParam();
  const std::uint32_t original =
      c.originalLength != 0 ? c.originalLength : static_cast<std::uint32_t>(c.bytes.size());
  const FrameReading reading = ReadUdpFrame(c.linkType, c.bytes, original);
  // Has to be an ASSERT: the lines below dereference the frame, which is empty if the reader found
  // none.
  ASSERT_EQ(reading.frame.has_value(), c.udp);
  if (!c.udp) {
    EXPECT_EQ(reading.skipped, c.skipped);
    return;
  }
  EXPECT_EQ(reading.frame->sourcePort, 4000);
  EXPECT_EQ(reading.frame->destinationPort, 5000);
  EXPECT_EQ(reading.frame->payload, "payload");
  EXPECT_EQ(reading.frame->ipv6, c.ipv6);
}

// These constants are built at run time in the order they are written. One that uses another has
// to stand below it, and kFrames below them all.
const Bytes kV4 = Ipv4(Udp(4000, 5000, "payload"));
const Bytes kV6 = Ipv6(Udp(4000, 5000, "payload"));
const Bytes kLoopV4 = Join({2, 0, 0, 0}, kV4);
const Bytes kEthernetV4 = Ethernet(0x0800, kV4);
const Bytes kLoopNetV6 = Join({0, 0, 0, 10}, kV6);
// Fills the skipped column of rows that do hold a datagram, where the test never compares it.
constexpr auto kNone = SkipReason::kNotIp;

// Padding after the packet must not reach the payload: the IPv4 total length ends it. Fragment
// 0x2000 is "more fragments" at offset 0, and 0x0010 is offset 16 in units of 8, so byte 128. An
// IPv6 fragment header with neither offset nor "more" flag holds a whole datagram and is read.
// "captured short" keeps 14 Ethernet bytes, 20 of IPv4 and 6 of the 8 in the UDP header.
const FrameCase kFrames[] = {
    {"ethernet ipv4", 1, Ethernet(0x0800, kV4), 0, true, kNone, false},
    {"ethernet ipv6", 1, Ethernet(0x86DD, kV6), 0, true, kNone, true},
    {"ethernet vlan", 1, Ethernet(0x0800, kV4, true), 0, true, kNone, false},
    {"ethernet padded to 60", 1, Join(Ethernet(0x0800, kV4), Bytes(6, 0)), 0, true, kNone, false},
    {"ethernet arp", 1, Ethernet(0x0806, Bytes(28, 0)), 0, false, SkipReason::kNotIp, false},
    {"cooked v1", 113, CookedV1(0x0800, kV4), 0, true, kNone, false},
    {"cooked v2 ipv6", 276, CookedV2(0x86DD, kV6), 0, true, kNone, true},
    {"raw ipv4", 12, kV4, 0, true, kNone, false},
    {"raw ipv6 linktype 101", 101, kV6, 0, true, kNone, true},
    {"loopback host order", 0, kLoopV4, 0, true, kNone, false},
    {"loopback network order ipv6", 108, kLoopNetV6, 0, true, kNone, true},
    {"tcp is not udp", 12, Ipv4(Bytes(20, 0), 6), 0, false, SkipReason::kNotUdp, false},
    {"icmpv6 is not udp", 12, Ipv6(Bytes(8, 0), 58), 0, false, SkipReason::kNotUdp, false},
    {"first fragment", 12, Ipv4(Udp(4000, 5000, "payload"), 17, 0x2000), 0, false,
     SkipReason::kFragment, false},
    {"later fragment", 12, Ipv4(Bytes(16, 0), 17, 0x0010), 0, false, SkipReason::kFragment, false},
    {"ipv6 fragment", 12, Ipv6(Join({17, 0, 0, 1, 0, 0, 0, 7}, Udp(4000, 5000, "payload")), 44), 0,
     false, SkipReason::kFragment, false},
    {"ipv6 atomic fragment", 12,
     Ipv6(Join({17, 0, 0, 0, 0, 0, 0, 7}, Udp(4000, 5000, "payload")), 44), 0, true, kNone, true},
    {"ipv6 hop by hop", 12, Ipv6(Join({17, 0, 1, 4, 0, 0, 0, 0}, Udp(4000, 5000, "payload")), 0), 0,
     true, kNone, true},
    {"captured short", 1, Bytes(kEthernetV4.begin(), kEthernetV4.begin() + 40), 63, false,
     SkipReason::kTruncated, false},
    {"header cut", 12, Bytes(kV4.begin(), kV4.begin() + 10), 35, false, SkipReason::kTruncated,
     false},
    {"not ip at all", 12, Bytes{0x10, 0, 0, 0}, 0, false, SkipReason::kNotIp, false},
};

// GoogleTest takes only letters, digits and underscores in these names, so "tcp is not udp"
// becomes tcp_is_not_udp. Two rows must not end up with the same name.
INSTANTIATE_TEST_SUITE_P(Table, UdpFrames, testing::ValuesIn(kFrames), [](const auto& row) {
  std::string name = row.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});

// 228 and 229 are checked only here; the frame table has no rows for them.
TEST(UdpFrames, KnowsTheLinkTypesOfAUdpLinkOnly) {
  for (const int known : {0, 1, 12, 101, 108, 113, 228, 229, 276})
    EXPECT_TRUE(KnownLinkType(known));
  for (const int other : {105, 127, 147}) EXPECT_FALSE(KnownLinkType(other));
}

}  // namespace
}  // namespace capturefile
