// Addresses between the POSIX side's plain form and the endpoint's values, and their hash.

#include "capture/address_conversion.h"

#include <gtest/gtest.h>

namespace capture {
namespace {

// Only the first and last byte are set and the rest stay zero, so Ipv6(0xfe, 1) is fe00::1.
winsock::Ipv6Bytes Ipv6(std::uint8_t first, std::uint8_t last) {
  winsock::Ipv6Bytes bytes{};
  bytes[0] = first;
  bytes[15] = last;
  return bytes;
}

TEST(AddressConversionTest, BothFamiliesGoThereAndBack) {
  const udp::NetAddress v4 = udp::NetAddress::Ipv4(winsock::inet_addr("192.0.2.7"), 4321);
  const udp::NetAddress v6 = udp::NetAddress::Ipv6(Ipv6(0xfe, 1), 5000, 3);
  EXPECT_EQ(FromRaw(ToRaw(v4)), v4);
  EXPECT_EQ(FromRaw(ToRaw(v6)), v6);
  const RawAddress raw = ToRaw(v6);
  EXPECT_TRUE(raw.ipv6);
  EXPECT_EQ(raw.port, 5000);
  EXPECT_EQ(raw.scopeId, 3u);
  EXPECT_EQ(raw.bytes[0], 0xfe);
}

TEST(AddressConversionTest, AMappedAddressBecomesItsIpv4Address) {
  const udp::NetAddress v4 = udp::NetAddress::Ipv4(winsock::inet_addr("127.0.0.1"), 9);
  // Mapped() gives the IPv6 form, ::ffff:127.0.0.1. It has to come back as plain IPv4, or one peer
  // would compare unequal depending on the socket it was read from.
  EXPECT_EQ(FromRaw(ToRaw(v4.Mapped())), v4);
}

TEST(AddressConversionTest, EqualAddressesHashAlikeAndPortsTellApart) {
  const NetAddressHash hash;
  const udp::NetAddress a = udp::NetAddress::Ipv6(Ipv6(0x20, 7), 5000);
  EXPECT_EQ(hash(a), hash(udp::NetAddress::Ipv6(Ipv6(0x20, 7), 5000)));
  // A hash may collide in general. These two checks only pin that the port and the last address
  // byte both go into it.
  EXPECT_NE(hash(a), hash(a.WithPort(5001)));
  EXPECT_NE(hash(a), hash(udp::NetAddress::Ipv6(Ipv6(0x20, 8), 5000)));
}

}  // namespace
}  // namespace capture
