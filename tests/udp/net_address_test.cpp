// Addresses of either family: the host literals taken, the standard text forms printed, and the
// Winsock records both ways.

#include "udp/net_address.h"

#include <gtest/gtest.h>

#include <string>

#include "support/param_name.h"

namespace udp {
namespace {

struct HostRow {
  const char* name;
  const char* text;
  const char* printed;  // Text() with port 5000; null: not a host literal
};

// Googletest finds this overload by the argument's type and shows the row's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const HostRow& row, std::ostream* out) { *out << row.name; }

class HostLiteral : public ::testing::TestWithParam<HostRow> {};

// A row with a null printed form expects the parse itself to fail, so the test ends there; the
// other rows must parse before their text is compared.
TEST_P(HostLiteral, IsTakenAndPrintedInTheStandardForm) {
  const auto address = NetAddress::ParseHost(GetParam().text, 5000);
  if (GetParam().printed == nullptr) {
    EXPECT_FALSE(address.has_value());
    return;
  }
  ASSERT_TRUE(address.has_value());
  EXPECT_EQ(address->Text(), GetParam().printed);
}

// In "127.1" the last number fills the three remaining bytes, giving 127.0.0.1. A mapped address
// is written as IPv6 but printed dotted and without brackets. A numeric zone is kept even when no
// interface has that index, while a zone name must belong to an interface, so "no-such-if" is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Table, HostLiteral,
    ::testing::Values(HostRow{"Dotted", "10.0.0.1", "10.0.0.1:5000"},
                      HostRow{"ShortDotted", "127.1", "127.0.0.1:5000"},
                      HostRow{"Broadcast", "255.255.255.255", "255.255.255.255:5000"},
                      HostRow{"Loopback6", "::1", "[::1]:5000"},
                      HostRow{"Bracketed", "[2001:db8::1]", "[2001:db8::1]:5000"},
                      HostRow{"LongForm", "2001:0db8:0:0:0:0:0:0001", "[2001:db8::1]:5000"},
                      HostRow{"MappedPrintedDotted", "::ffff:192.0.2.1", "192.0.2.1:5000"},
                      HostRow{"ZoneByName", "fe80::1%lo", "[fe80::1%lo]:5000"},
                      HostRow{"ZoneByIndexOfNoInterface", "fe80::1%987654",
                              "[fe80::1%987654]:5000"},
                      HostRow{"UnknownZoneName", "fe80::1%no-such-if", nullptr},
                      HostRow{"EmptyZone", "fe80::1%", nullptr},
                      HostRow{"HostName", "localhost", nullptr}, HostRow{"Empty", "", nullptr},
                      HostRow{"BracketsOnIpv4", "[10.0.0.1]", nullptr},
                      HostRow{"PortInside", "[::1]:5000", nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

// The zone goes in as index 1 and must come out as a name. The expected name is asked of the
// system, so the test does not depend on what the interface is called.
TEST(NetAddress, ALoopbackZoneIsPrintedByItsName) {
  const auto address = NetAddress::ParseHost("fe80::1%1");
  ASSERT_TRUE(address.has_value());
  char name[winsock::IF_NAMESIZE];
  ASSERT_NE(winsock::if_indextoname(1, name), nullptr);
  EXPECT_EQ(address->HostText(), std::string("fe80::1%") + name);
}

TEST(NetAddress, RecordsOfBothFamiliesGoBothWays) {
  for (const char* text : {"192.0.2.1", "2001:db8::5", "fe80::1%lo"}) {
    const auto address = NetAddress::ParseHost(text, 4242);
    ASSERT_TRUE(address.has_value()) << text;
    winsock::sockaddr_storage record{};
    const int length = address->ToRecord(record);
    // 16 and 28 are the sizes of the IPv4 and IPv6 socket address records. The same length is
    // handed back to FromRecord, which needs it to accept the record.
    EXPECT_EQ(length, address->family() == NetAddress::Family::kIpv4 ? 16 : 28) << text;
    const auto back =
        NetAddress::FromRecord(reinterpret_cast<const winsock::sockaddr*>(&record), length);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, *address) << text;
  }
}

TEST(NetAddress, ARecordTooShortForItsFamilyIsNotAnAddress) {
  winsock::sockaddr_storage record{};
  const int length = NetAddress::ParseHost("::1")->ToRecord(record);
  const auto* raw = reinterpret_cast<const winsock::sockaddr*>(&record);
  // One byte short of the 28 an IPv6 record needs is enough to be refused. The null case passes a
  // full length, so only the pointer can be the reason.
  EXPECT_FALSE(NetAddress::FromRecord(raw, length - 1).has_value());
  EXPECT_FALSE(NetAddress::FromRecord(nullptr, 28).has_value());
  // raw points at this same record, so the change is seen through it; the length is right again
  // and only the family is unknown.
  record.ss_family = 99;
  EXPECT_FALSE(NetAddress::FromRecord(raw, length).has_value());
}

TEST(NetAddress, AnIpv4AddressIsMappedForADualStackSocketAndStillPrintsDotted) {
  const NetAddress v4 = *NetAddress::ParseHost("10.1.2.3", 7);
  const NetAddress mapped = v4.Mapped();
  EXPECT_EQ(mapped.family(), NetAddress::Family::kIpv6);
  EXPECT_TRUE(mapped.IsV4Mapped());
  EXPECT_EQ(mapped.Ipv4Address(), v4.Ipv4Address());
  EXPECT_EQ(mapped.Text(), "10.1.2.3:7");
  // Mapping an address that is already mapped changes nothing, so callers need not check first.
  EXPECT_EQ(mapped.Mapped(), mapped);
}

// Both flags are false for a plain unicast address; no row sets both.
struct KindRow {
  const char* text;
  bool multicast;
  bool broadcast;
};

void PrintTo(const KindRow& row, std::ostream* out) { *out << '"' << row.text << '"'; }

class AddressKind : public ::testing::TestWithParam<KindRow> {};

TEST_P(AddressKind, IsKnownFromTheAddressAlone) {
  const auto address = NetAddress::ParseHost(GetParam().text);
  ASSERT_TRUE(address.has_value());
  EXPECT_EQ(address->IsMulticast(), GetParam().multicast);
  EXPECT_EQ(address->IsLimitedBroadcast(), GetParam().broadcast);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressKind,
    ::testing::Values(KindRow{"239.1.2.3", true, false}, KindRow{"224.0.0.1", true, false},
                      KindRow{"223.255.255.255", false, false}, KindRow{"240.0.0.1", false, false},
                      KindRow{"255.255.255.255", false, true},
                      KindRow{"::ffff:255.255.255.255", false, true},
                      KindRow{"::ffff:239.0.0.1", true, false}, KindRow{"ff02::1", true, false},
                      KindRow{"fe80::1", false, false}, KindRow{"10.0.0.255", false, false}),
    testing_support::PrintedName());

}  // namespace
}  // namespace udp
