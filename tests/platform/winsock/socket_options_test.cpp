// setsockopt and getsockopt: Winsock's defaults, values and codes for the broadcast, multicast,
// dual-stack and TOS options, on sockets of both families.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/winsock/winsock.h"
#include "support/winsock2_helpers.h"

namespace winsock {
namespace {

using namespace winsock::testing;

// Checks option calls on UDP sockets with two tables and a few standalone tests. One table reads
// an option on a fresh socket, sets it and reads it again. The other holds in each row a call that
// must fail and the code that must follow. The standalone tests cover sequences and states that a
// single row cannot express, such as a repeated join or a library not yet started. Every test
// makes its own Winsock object and socket, so options and memberships do not carry over, and error
// codes are read straight after the call they belong to.
struct OptionRow {
  const char* name;
  int family;
  int level;
  int option;
  std::uint32_t initial;
  std::uint32_t set;
  // Kept apart from set because a value may be normalised: SO_BROADCAST set to 7 reads back as 1.
  std::uint32_t read;  // what getsockopt gives after the set
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure,
// instead of the bytes of the struct.
void PrintTo(const OptionRow& row, std::ostream* out) { *out << row.name; }

class IntegerOption : public ::testing::TestWithParam<OptionRow> {
 protected:
  // A fatal assertion here keeps the test body from running, so the body can rely on a started
  // library and a valid socket.
  void SetUp() override {
    ASSERT_EQ(Start(ws_), 0);
    s_ = ws_.socket(GetParam().family, SOCK_DGRAM, 0);
    ASSERT_NE(s_, INVALID_SOCKET);
  }
  Winsock ws_;
  SOCKET s_ = INVALID_SOCKET;
};

TEST_P(IntegerOption, StartsAtWinsocksDefaultAndKeepsWhatIsSet) {
  const OptionRow& row = GetParam();
  // Must come before the set, while the socket is still untouched, or the default would no longer
  // be visible.
  EXPECT_EQ(GetInt(ws_, s_, row.level, row.option), row.initial);
  ASSERT_EQ(SetInt(ws_, s_, row.level, row.option, row.set), 0) << ws_.WSAGetLastError();
  EXPECT_EQ(GetInt(ws_, s_, row.level, row.option), row.read);
}

// In every row the value read back differs from the initial one, so a set that reported success
// but changed nothing would be caught. The TOS value 46 << 2 is 184: the code point 46 fills the
// upper six bits of the byte and leaves the lower two at zero.
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerOption,
    ::testing::Values(
        OptionRow{"Broadcast", AF_INET, SOL_SOCKET, SO_BROADCAST, 0, 1, 1},
        OptionRow{"BroadcastAnyNonZeroIsTrue", AF_INET, SOL_SOCKET, SO_BROADCAST, 0, 7, 1},
        OptionRow{"BroadcastOnIpv6", AF_INET6, SOL_SOCKET, SO_BROADCAST, 0, 1, 1},
        OptionRow{"MulticastTtl", AF_INET, IPPROTO_IP, IP_MULTICAST_TTL, 1, 32, 32},
        OptionRow{"MulticastTtlZero", AF_INET, IPPROTO_IP, IP_MULTICAST_TTL, 1, 0, 0},
        OptionRow{"MulticastLoop", AF_INET, IPPROTO_IP, IP_MULTICAST_LOOP, 1, 0, 0},
        OptionRow{"MulticastTtlOnIpv6", AF_INET6, IPPROTO_IP, IP_MULTICAST_TTL, 1, 5, 5},
        OptionRow{"MulticastHops", AF_INET6, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, 1, 9, 9},
        OptionRow{"MulticastLoop6", AF_INET6, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, 1, 0, 0},
        OptionRow{"V6Only", AF_INET6, IPPROTO_IPV6, IPV6_V6ONLY, 1, 0, 0},
        OptionRow{"MulticastInterface6", AF_INET6, IPPROTO_IPV6, IPV6_MULTICAST_IF, 0, 1, 1},
        OptionRow{"TosEf", AF_INET, IPPROTO_IP, IP_TOS, 0, 46 << 2, 46 << 2},
        OptionRow{"TosOnIpv6", AF_INET6, IPPROTO_IP, IP_TOS, 0, 0x20, 0x20},
        OptionRow{"TrafficClass", AF_INET6, IPPROTO_IPV6, IPV6_TCLASS, 0, 46 << 2, 46 << 2}),
    [](const auto& row) { return std::string(row.param.name); });

struct RefusalRow {
  const char* name;
  int family;
  // Makes the call; true when it reported failure.
  std::function<bool(Winsock&, SOCKET)> fails;
  // Compared with WSAGetLastError right after fails returns, so the refused call has to be the
  // last Winsock call the function makes.
  int code;
};

void PrintTo(const RefusalRow& row, std::ostream* out) { *out << row.name; }

class OptionRefusal : public ::testing::TestWithParam<RefusalRow> {};

// The failure and its code are checked separately: a call that wrongly succeeds is reported as
// such, not only as an unexpected code.
TEST_P(OptionRefusal, FailsWithTheWinsockCode) {
  Winsock ws;
  ASSERT_EQ(Start(ws), 0);
  const SOCKET s = ws.socket(GetParam().family, SOCK_DGRAM, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  EXPECT_TRUE(GetParam().fails(ws, s));
  EXPECT_EQ(ws.WSAGetLastError(), GetParam().code);
}

// The length defaults to the full four bytes; a row passes a smaller one to claim a value that is
// too short, as ShortValue does with 2.
bool SetFails(Winsock& ws, SOCKET s, int level, int option, std::uint32_t value,
              int length = sizeof(std::uint32_t)) {
  return ws.setsockopt(s, level, option, reinterpret_cast<const char*>(&value), length) ==
         SOCKET_ERROR;
}

// getsockopt takes the length by pointer, as both input and output, so the parameter serves as a
// local copy it can write to.
bool GetFails(Winsock& ws, SOCKET s, int level, int option, int length = 4) {
  std::uint32_t value = 0;
  return ws.getsockopt(s, level, option, reinterpret_cast<char*>(&value), &length) == SOCKET_ERROR;
}

bool JoinFails(Winsock& ws, SOCKET s, const char* group, const char* interface) {
  ip_mreq request{};
  ws.inet_pton(AF_INET, group, &request.imr_multiaddr);
  ws.inet_pton(AF_INET, interface, &request.imr_interface);
  return ws.setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&request),
                       sizeof request) == SOCKET_ERROR;
}

// IPv6 membership names its interface by a plain index in host byte order, so it needs no
// conversion, unlike the group address.
bool Join6Fails(Winsock& ws, SOCKET s, const char* group, u_long index) {
  ipv6_mreq request{};
  ws.inet_pton(AF_INET6, group, &request.ipv6mr_multiaddr);
  request.ipv6mr_interface = index;
  return ws.setsockopt(s, IPPROTO_IPV6, IPV6_JOIN_GROUP, reinterpret_cast<const char*>(&request),
                       sizeof request) == SOCKET_ERROR;
}

// Each row spoils one thing and keeps the rest valid, so the code can be traced to that cause: the
// unicast joins name a usable interface, and the joins on a missing interface name a real
// multicast group. An unknown level gives WSAEINVAL, while an unknown option at a known level
// gives WSAENOPROTOOPT.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionRefusal,
    ::testing::Values(
        RefusalRow{"NoValue", AF_INET,
                   [](Winsock& ws, SOCKET s) {
                     // The length is a full 4, so only the null pointer can be the reason for the
                     // refusal.
                     return ws.setsockopt(s, SOL_SOCKET, SO_BROADCAST, nullptr, 4) == SOCKET_ERROR;
                   },
                   WSAEFAULT},
        RefusalRow{
            "ShortValue", AF_INET,
            [](Winsock& ws, SOCKET s) { return SetFails(ws, s, SOL_SOCKET, SO_BROADCAST, 1, 2); },
            WSAEFAULT},
        RefusalRow{
            "ShortBufferForGet", AF_INET,
            [](Winsock& ws, SOCKET s) { return GetFails(ws, s, SOL_SOCKET, SO_BROADCAST, 2); },
            WSAEFAULT},
        RefusalRow{"UnknownLevel", AF_INET,
                   [](Winsock& ws, SOCKET s) { return SetFails(ws, s, 1234, SO_BROADCAST, 1); },
                   WSAEINVAL},
        RefusalRow{"UnknownOption", AF_INET,
                   [](Winsock& ws, SOCKET s) { return SetFails(ws, s, SOL_SOCKET, 0x1234, 1); },
                   WSAENOPROTOOPT},
        RefusalRow{
            "Ipv6LevelOnIpv4Socket", AF_INET,
            [](Winsock& ws, SOCKET s) { return SetFails(ws, s, IPPROTO_IPV6, IPV6_V6ONLY, 0); },
            WSAEINVAL},
        RefusalRow{"TtlAbove255", AF_INET,
                   [](Winsock& ws, SOCKET s) {
                     // 256 is the first value that does not fit in a byte. Cut down to one it
                     // would become 0, which is a valid TTL, so it has to be refused rather than
                     // truncated.
                     return SetFails(ws, s, IPPROTO_IP, IP_MULTICAST_TTL, 256);
                   },
                   WSAEINVAL},
        RefusalRow{"TosAbove255", AF_INET,
                   [](Winsock& ws, SOCKET s) { return SetFails(ws, s, IPPROTO_IP, IP_TOS, 256); },
                   WSAEINVAL},
        RefusalRow{
            "TrafficClassOnIpv4Socket", AF_INET,
            [](Winsock& ws, SOCKET s) { return SetFails(ws, s, IPPROTO_IPV6, IPV6_TCLASS, 0); },
            WSAEINVAL},
        RefusalRow{"HopsAbove255", AF_INET6,
                   [](Winsock& ws, SOCKET s) {
                     return SetFails(ws, s, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, 256);
                   },
                   WSAEINVAL},
        RefusalRow{
            "MembershipCannotBeRead", AF_INET,
            [](Winsock& ws, SOCKET s) { return GetFails(ws, s, IPPROTO_IP, IP_ADD_MEMBERSHIP, 8); },
            WSAENOPROTOOPT},
        RefusalRow{"JoinOfAUnicastAddress", AF_INET,
                   [](Winsock& ws, SOCKET s) { return JoinFails(ws, s, "10.1.2.3", "127.0.0.1"); },
                   WSAEINVAL},
        RefusalRow{
            "JoinOnAnAddressOfNoInterface", AF_INET,
            [](Winsock& ws, SOCKET s) { return JoinFails(ws, s, "239.1.2.3", "192.0.2.77"); },
            WSAEADDRNOTAVAIL},
        RefusalRow{
            "JoinOnAnIndexOfNoInterface", AF_INET,
            [](Winsock& ws, SOCKET s) { return JoinFails(ws, s, "239.1.2.3", "0.0.240.17"); },
            WSAEADDRNOTAVAIL},
        RefusalRow{"Join6OfAUnicastAddress", AF_INET6,
                   [](Winsock& ws, SOCKET s) { return Join6Fails(ws, s, "2001:db8::1", 1); },
                   WSAEINVAL},
        RefusalRow{"Join6OnAnIndexOfNoInterface", AF_INET6,
                   [](Winsock& ws, SOCKET s) { return Join6Fails(ws, s, "ff12::1234", 61457); },
                   WSAEADDRNOTAVAIL},
        RefusalRow{"LeaveOfAGroupNeverJoined", AF_INET,
                   [](Winsock& ws, SOCKET s) {
                     // Both addresses are well formed and the interface is loopback, which leaves
                     // the missing membership as the reason. The code is the same as for a join on
                     // an interface that does not exist.
                     ip_mreq request{};
                     ws.inet_pton(AF_INET, "239.1.2.3", &request.imr_multiaddr);
                     ws.inet_pton(AF_INET, "127.0.0.1", &request.imr_interface);
                     return ws.setsockopt(s, IPPROTO_IP, IP_DROP_MEMBERSHIP,
                                          reinterpret_cast<const char*>(&request),
                                          sizeof request) == SOCKET_ERROR;
                   },
                   WSAEADDRNOTAVAIL}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SocketOptions, AStaleHandleIsNotASocket) {
  Winsock ws;
  ASSERT_EQ(Start(ws), 0);
  // The library is started and has handed out no sockets, so this number cannot match one, and the
  // code is about the handle rather than the startup.
  EXPECT_EQ(SetInt(ws, 4242, SOL_SOCKET, SO_BROADCAST, 1), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSAENOTSOCK);
  // The value expected from GetInt when the read fails; it is far from any value the option itself
  // can give, 0 or 1.
  EXPECT_EQ(GetInt(ws, 4242, SOL_SOCKET, SO_BROADCAST), 0xDEADBEEFu);
  EXPECT_EQ(ws.WSAGetLastError(), WSAENOTSOCK);
}

// Handle 1 is no socket either, yet the expected code is about startup: the missing start takes
// precedence over the bad handle.
TEST(SocketOptions, NotStartedIsNotInitialised) {
  Winsock ws;
  EXPECT_EQ(SetInt(ws, 1, SOL_SOCKET, SO_BROADCAST, 1), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSANOTINITIALISED);
}

TEST(SocketOptions, TheMulticastInterfaceIsReadBackAsItsAddress) {
  Winsock ws;
  ASSERT_EQ(Start(ws), 0);
  const SOCKET s = ws.socket(AF_INET, SOCK_DGRAM, 0);
  // Zero means that no interface has been chosen yet.
  EXPECT_EQ(GetInt(ws, s, IPPROTO_IP, IP_MULTICAST_IF), 0u);
  in_addr loopback{};
  ws.inet_pton(AF_INET, "127.0.0.1", &loopback);
  ASSERT_EQ(ws.setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&loopback),
                          sizeof loopback),
            0);
  // Both sides hold the address in network byte order, so they are compared without swapping.
  EXPECT_EQ(GetInt(ws, s, IPPROTO_IP, IP_MULTICAST_IF), loopback.s_addr);
}

TEST(SocketOptions, AGroupIsJoinedOnceAndLeftOnce) {
  Winsock ws;
  ASSERT_EQ(Start(ws), 0);
  const SOCKET s = ws.socket(AF_INET, SOCK_DGRAM, 0);
  ip_mreq request{};
  ws.inet_pton(AF_INET, "239.7.7.7", &request.imr_multiaddr);
  ws.inet_pton(AF_INET, "127.0.0.1", &request.imr_interface);
  // Every call passes the same request, so the group and interface match exactly and only the
  // option changes.
  const auto call = [&](int option) {
    return ws.setsockopt(s, IPPROTO_IP, option, reinterpret_cast<const char*>(&request),
                         sizeof request);
  };
  ASSERT_EQ(call(IP_ADD_MEMBERSHIP), 0) << ws.WSAGetLastError();
  // The refused second join must not count as another membership: the single leave below succeeds
  // and the one after it finds nothing to leave.
  EXPECT_EQ(call(IP_ADD_MEMBERSHIP), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSAEADDRINUSE);
  EXPECT_EQ(call(IP_DROP_MEMBERSHIP), 0);
  EXPECT_EQ(call(IP_DROP_MEMBERSHIP), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSAEADDRNOTAVAIL);
}

// Without SO_BROADCAST the limited broadcast address is refused before any route is asked; the
// sends that the permission lets through are shown on a segment of their own (segment_test).
TEST(SocketOptions, BroadcastWithoutThePermissionIsPermissionDenied) {
  Winsock ws;
  ASSERT_EQ(Start(ws), 0);
  const SOCKET s = ws.socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_EQ(SendText(ws, s, "x", V4("255.255.255.255", 5000)), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSAEACCES);
  // Turning the permission on and off again shows that clearing it really withdraws it, where the
  // first send only tested the default.
  ASSERT_EQ(SetInt(ws, s, SOL_SOCKET, SO_BROADCAST, 1), 0);
  ASSERT_EQ(SetInt(ws, s, SOL_SOCKET, SO_BROADCAST, 0), 0);
  EXPECT_EQ(SendText(ws, s, "x", V4("255.255.255.255", 5000)), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSAEACCES);
}

}  // namespace
}  // namespace winsock
