// Broadcast and multicast on a real Ethernet segment: two network namespaces of the test's own
// joined by a veth pair (see tests/support/veth_pair.h). Side A sends; side B receives. A
// datagram that must not arrive is shown by a unicast marker sent after it on the same path: had
// the first gone out, it would come before the marker.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/winsock/winsock.h"
#include "support/veth_pair.h"
#include "support/winsock2_helpers.h"

namespace winsock {
namespace {

using namespace winsock::testing;
using testing_support::VethPair;

// Sends UDP datagrams from sockets in one namespace and checks what sockets in the other receive,
// for IPv4 broadcast, IPv4 multicast, IPv6 multicast and link-local addresses. SetUp builds the
// pair and then starts one Winsock object, which serves both sides: the namespace a socket was
// opened in decides where its traffic flows. Receivers are opened, and joined where a group is
// involved, before the send, because an earlier datagram would be lost to them. Some tests delete
// a default route, which SetUp makes harmless to the others by asking for a pair per test.
constexpr u_short kPort = 5000;  // the namespaces are the test's own: no one else is there
constexpr const char* kGroup = "239.1.2.3";
// ff12 marks a temporary group of link-local scope, so the address alone does not say which link
// is meant: the receiver joins by index and the sender sets IPV6_MULTICAST_IF.
constexpr const char* kGroup6 = "ff12::1234";

class Segment : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp, so nothing starts without a pair. GoogleTest leaves out the
  // test body after a skip or a failed ASSERT here, which is why tests use pair_ without a null
  // check.
  void SetUp() override {
    std::string whyNot;
    pair_ = VethPair::Make(whyNot);
    if (!pair_) {
      GTEST_SKIP() << "No veth pair: " << whyNot;
    }
    ASSERT_EQ(Start(ws_), 0);
  }

  // A non-blocking socket made inside the side's namespace; bound to `local` unless its length
  // is 0.
  SOCKET SocketIn(const VethPair::Side& side, int family, const Record& local = {}) {
    SOCKET s = INVALID_SOCKET;
    // The socket has to be opened inside the callback: Linux ties it to the namespace current at
    // that moment. From then on calls on it work from outside, as the bind below does.
    EXPECT_TRUE(pair_->In(side, [&] { s = OpenNonBlocking(ws_, family); }));
    EXPECT_NE(s, INVALID_SOCKET);
    // Senders are left unbound; the system gives them a port at their first send.
    if (local.length != 0) {
      EXPECT_EQ(ws_.bind(s, local.Get(), local.length), 0) << ws_.WSAGetLastError();
    }
    return s;
  }

  // Indexes are counted per namespace, so one taken on side A means nothing on side B. The result
  // is 0, which is no interface, when the device is not found.
  u_long IndexIn(const VethPair::Side& side) {
    u_long index = 0;
    pair_->In(side, [&] { index = if_nametoindex(side.device.c_str()); });
    return index;
  }

  // The next datagram on s must be `expected`.
  void ExpectNext(SOCKET s, const std::string& expected) {
    const Received received = ReceiveWithin(ws_, s);
    EXPECT_EQ(received.bytes, expected) << "error " << received.error;
  }

  int Membership(SOCKET s, int option, const char* group, const char* interface) {
    ip_mreq request{};
    ws_.inet_pton(AF_INET, group, &request.imr_multiaddr);
    ws_.inet_pton(AF_INET, interface, &request.imr_interface);
    return ws_.setsockopt(s, IPPROTO_IP, option, reinterpret_cast<const char*>(&request),
                          sizeof request);
  }

  // IPv6 names the interface by index and not by address; `index` must come from the namespace the
  // socket lives in.
  int Membership6(SOCKET s, int option, const char* group, u_long index) {
    ipv6_mreq request{};
    ws_.inet_pton(AF_INET6, group, &request.ipv6mr_multiaddr);
    request.ipv6mr_interface = index;
    return ws_.setsockopt(s, IPPROTO_IPV6, option, reinterpret_cast<const char*>(&request),
                          sizeof request);
  }

  // Declared before ws_ so that it is destroyed after it: the sockets are closed while their
  // namespaces still exist.
  std::unique_ptr<VethPair> pair_;
  Winsock ws_;
};

// --- Broadcast -----------------------------------------------------------------------------------

struct BroadcastRow {
  const char* name;
  const char* destination;
};

// GoogleTest finds PrintTo through the row's namespace and shows the name in messages in place of
// the struct's raw bytes.
void PrintTo(const BroadcastRow& row, std::ostream* out) { *out << row.name; }

class Broadcast : public Segment, public ::testing::WithParamInterface<BroadcastRow> {};

// The refused send and the allowed one use the same socket and address, so the option is the sole
// difference. The server's first datagram is "to all", which also shows that "refused" was not
// sent.
TEST_P(Broadcast, NeedsThePermissionAndThenReachesTheOtherSide) {
  const SOCKET server = SocketIn(pair_->B(), AF_INET, V4("0.0.0.0", kPort));
  const SOCKET sender = SocketIn(pair_->A(), AF_INET);
  const Record to = V4(GetParam().destination, kPort);

  EXPECT_EQ(SendText(ws_, sender, "refused", to), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEACCES);

  ASSERT_EQ(SetInt(ws_, sender, SOL_SOCKET, SO_BROADCAST, 1), 0);
  ASSERT_EQ(SendText(ws_, sender, "to all", to), 6);
  const Received received = ReceiveWithin(ws_, server);
  EXPECT_EQ(received.bytes, "to all") << received.error;
  EXPECT_EQ(received.FromText(), pair_->A().ipv4);

  // The server's answer goes back to the one host that sent.
  Record back;
  // The sender was not bound, so the port in `from` is the one the system gave it at its send; the
  // answer needs that port as well as the address.
  std::memcpy(&back.storage, &received.from, sizeof received.from);
  back.length = received.fromLength;
  ASSERT_EQ(SendText(ws_, server, "answer", back), 6);
  ExpectNext(sender, "answer");
}

INSTANTIATE_TEST_SUITE_P(Table, Broadcast,
                         ::testing::Values(BroadcastRow{"Limited", "255.255.255.255"},
                                           BroadcastRow{"Directed", VethPair::kBroadcast}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Segment, ADualStackSocketBroadcastsToTheMappedAddress) {
  const SOCKET server = SocketIn(pair_->B(), AF_INET, V4("0.0.0.0", kPort));
  const SOCKET sender = SocketIn(pair_->A(), AF_INET6);
  ASSERT_EQ(SetInt(ws_, sender, IPPROTO_IPV6, IPV6_V6ONLY, 0), 0);
  ASSERT_EQ(SetInt(ws_, sender, SOL_SOCKET, SO_BROADCAST, 1), 0);
  ASSERT_EQ(SendText(ws_, sender, "to all", V6("::ffff:255.255.255.255", kPort)), 6);
  ExpectNext(server, "to all");
}

// --- IPv4 multicast ------------------------------------------------------------------------------

struct InterfaceRow {
  const char* name;
  // The receiver's interface as the membership names it, on side B.
  std::string (*interface)(const VethPair& pair, u_long index);
};

void PrintTo(const InterfaceRow& row, std::ostream* out) { *out << row.name; }

class Multicast : public Segment, public ::testing::WithParamInterface<InterfaceRow> {};

TEST_P(Multicast, AJoinReceivesTheGroupAndALeaveStopsIt) {
  const SOCKET receiver = SocketIn(pair_->B(), AF_INET, V4("0.0.0.0", kPort));
  const SOCKET sender = SocketIn(pair_->A(), AF_INET);
  const std::string interface = GetParam().interface(*pair_, IndexIn(pair_->B()));
  ASSERT_EQ(Membership(receiver, IP_ADD_MEMBERSHIP, kGroup, interface.c_str()), 0)
      << ws_.WSAGetLastError();

  // The sender names no interface, so the datagram leaves by side A's route. The default multicast
  // TTL of 1 is enough for a neighbour on the same link.
  ASSERT_EQ(SendText(ws_, sender, "to the group", V4(kGroup, kPort)), 12);
  const Received received = ReceiveWithin(ws_, receiver);
  EXPECT_EQ(received.bytes, "to the group") << received.error;
  EXPECT_EQ(received.FromText(), pair_->A().ipv4);

  ASSERT_EQ(Membership(receiver, IP_DROP_MEMBERSHIP, kGroup, interface.c_str()), 0);
  // Sending to a group succeeds whether or not anyone listens, so the return value says nothing
  // about the leave; the next receive does.
  ASSERT_EQ(SendText(ws_, sender, "after the leave", V4(kGroup, kPort)), 15);
  ASSERT_EQ(SendText(ws_, sender, "marker", V4(pair_->B().ipv4, kPort)), 6);
  ExpectNext(receiver, "marker");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Multicast,
    ::testing::Values(
        InterfaceRow{"ByAddress", [](const VethPair& pair, u_long) { return pair.B().ipv4; }},
        InterfaceRow{"ByIndex",
                     [](const VethPair&, u_long index) {
                       return "0.0.0." + std::to_string(index);  // indexes below 256 here
                     }},
        InterfaceRow{"ByRoute", [](const VethPair&, u_long) { return std::string("0.0.0.0"); }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Segment, TtlZeroKeepsTheGroupsDatagramsOnTheSendingHost) {
  const SOCKET receiver = SocketIn(pair_->B(), AF_INET, V4("0.0.0.0", kPort));
  // Both sides can bind port 5000 because each namespace has its own set of ports.
  const SOCKET local = SocketIn(pair_->A(), AF_INET, V4("0.0.0.0", kPort));
  const SOCKET sender = SocketIn(pair_->A(), AF_INET);
  ASSERT_EQ(Membership(receiver, IP_ADD_MEMBERSHIP, kGroup, pair_->B().ipv4.c_str()), 0);
  ASSERT_EQ(Membership(local, IP_ADD_MEMBERSHIP, kGroup, pair_->A().ipv4.c_str()), 0);
  // With a TTL of 0 the datagram is not put on the link, yet the sending host still loops it back
  // to its own members.
  ASSERT_EQ(SetInt(ws_, sender, IPPROTO_IP, IP_MULTICAST_TTL, 0), 0);

  ASSERT_EQ(SendText(ws_, sender, "stays in", V4(kGroup, kPort)), 8);
  ExpectNext(local, "stays in");  // looped back on the sending host
  // IP_MULTICAST_TTL leaves unicast alone, so the marker crosses. The receive at `local` above has
  // already shown that the group's datagram was really sent.
  ASSERT_EQ(SendText(ws_, sender, "marker", V4(pair_->B().ipv4, kPort)), 6);
  ExpectNext(receiver, "marker");
}

TEST_F(Segment, LoopOffKeepsTheGroupsDatagramsFromTheSendingHost) {
  const SOCKET receiver = SocketIn(pair_->B(), AF_INET, V4("0.0.0.0", kPort));
  const SOCKET local = SocketIn(pair_->A(), AF_INET, V4("0.0.0.0", kPort));
  const SOCKET sender = SocketIn(pair_->A(), AF_INET);
  ASSERT_EQ(Membership(receiver, IP_ADD_MEMBERSHIP, kGroup, pair_->B().ipv4.c_str()), 0);
  ASSERT_EQ(Membership(local, IP_ADD_MEMBERSHIP, kGroup, pair_->A().ipv4.c_str()), 0);
  ASSERT_EQ(SetInt(ws_, sender, IPPROTO_IP, IP_MULTICAST_LOOP, 0), 0);

  ASSERT_EQ(SendText(ws_, sender, "goes out", V4(kGroup, kPort)), 8);
  ExpectNext(receiver, "goes out");
  ASSERT_EQ(SendText(ws_, sender, "marker", V4("127.0.0.1", kPort)), 6);
  ExpectNext(local, "marker");
}

TEST_F(Segment, TheSendingInterfaceIsChosenByIndex) {
  const SOCKET receiver = SocketIn(pair_->B(), AF_INET, V4("0.0.0.0", kPort));
  const SOCKET sender = SocketIn(pair_->A(), AF_INET);
  ASSERT_EQ(Membership(receiver, IP_ADD_MEMBERSHIP, kGroup, pair_->B().ipv4.c_str()), 0);
  // Without a route for the group, only the chosen interface takes it out.
  ASSERT_TRUE(pair_->Ip(pair_->A(), "route del default"));
  EXPECT_EQ(SendText(ws_, sender, "no route", V4(kGroup, kPort)), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAENETUNREACH);

  in_addr index{};
  ws_.inet_pton(AF_INET, ("0.0.0." + std::to_string(IndexIn(pair_->A()))).c_str(), &index);
  ASSERT_EQ(ws_.setsockopt(sender, IPPROTO_IP, IP_MULTICAST_IF,
                           reinterpret_cast<const char*>(&index), sizeof index),
            0);
  ASSERT_EQ(SendText(ws_, sender, "chosen", V4(kGroup, kPort)), 6);
  ExpectNext(receiver, "chosen");
}

// Both causes, an address of another host and no route to choose by, give WSAEADDRNOTAVAIL, so a
// caller cannot tell them apart by the code.
TEST_F(Segment, AFailedJoinIsReportedWithItsCode) {
  const SOCKET receiver = SocketIn(pair_->B(), AF_INET, V4("0.0.0.0", kPort));
  // The other side's address is no interface of this host.
  EXPECT_EQ(Membership(receiver, IP_ADD_MEMBERSHIP, kGroup, pair_->A().ipv4.c_str()), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEADDRNOTAVAIL);
  // Without a route for the group the system has no interface to choose.
  ASSERT_TRUE(pair_->Ip(pair_->B(), "route del default"));
  EXPECT_EQ(Membership(receiver, IP_ADD_MEMBERSHIP, kGroup, "0.0.0.0"), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEADDRNOTAVAIL);
}

TEST_F(Segment, ADualStackSocketJoinsAnIpv4Group) {
  // Opened without an address because IPV6_V6ONLY has to be cleared before the bind; Linux refuses
  // to change it on a bound socket.
  const SOCKET receiver = SocketIn(pair_->B(), AF_INET6);
  ASSERT_EQ(SetInt(ws_, receiver, IPPROTO_IPV6, IPV6_V6ONLY, 0), 0);
  const Record any = V6("::", kPort);
  ASSERT_EQ(ws_.bind(receiver, any.Get(), any.length), 0);
  ASSERT_EQ(Membership(receiver, IP_ADD_MEMBERSHIP, kGroup, pair_->B().ipv4.c_str()), 0)
      << ws_.WSAGetLastError();
  const SOCKET sender = SocketIn(pair_->A(), AF_INET);
  ASSERT_EQ(SendText(ws_, sender, "mapped", V4(kGroup, kPort)), 6);
  const Received received = ReceiveWithin(ws_, receiver);
  EXPECT_EQ(received.bytes, "mapped") << received.error;
  EXPECT_EQ(received.FromText(), "::ffff:" + pair_->A().ipv4);
}

// --- IPv6 ----------------------------------------------------------------------------------------

TEST_F(Segment, AnIpv6JoinReceivesTheGroupAndALeaveStopsIt) {
  const SOCKET receiver = SocketIn(pair_->B(), AF_INET6, V6("::", kPort));
  const SOCKET sender = SocketIn(pair_->A(), AF_INET6);
  const u_long indexB = IndexIn(pair_->B());
  ASSERT_EQ(Membership6(receiver, IPV6_JOIN_GROUP, kGroup6, indexB), 0) << ws_.WSAGetLastError();
  // Side A's own index, not indexB: it selects the interface the group's datagrams leave by.
  ASSERT_EQ(SetInt(ws_, sender, IPPROTO_IPV6, IPV6_MULTICAST_IF, IndexIn(pair_->A())), 0);

  ASSERT_EQ(SendText(ws_, sender, "to the group", V6(kGroup6, kPort)), 12);
  const Received received = ReceiveWithin(ws_, receiver);
  EXPECT_EQ(received.bytes, "to the group") << received.error;
  // A link-local sender comes with the receiving interface as its scope.
  EXPECT_EQ(received.FromText(), pair_->A().linkLocal);
  EXPECT_EQ(received.From6().sin6_scope_id, indexB);

  ASSERT_EQ(Membership6(receiver, IPV6_LEAVE_GROUP, kGroup6, indexB), 0);
  ASSERT_EQ(SendText(ws_, sender, "after the leave", V6(kGroup6, kPort)), 15);
  ASSERT_EQ(SendText(ws_, sender, "marker", V6(pair_->B().ipv6, kPort)), 6);
  ExpectNext(receiver, "marker");
}

TEST_F(Segment, ALinkLocalPeerIsReachedThroughItsScope) {
  const SOCKET receiver = SocketIn(pair_->B(), AF_INET6, V6("::", kPort));
  const SOCKET sender = SocketIn(pair_->A(), AF_INET6);
  // The scope in a destination belongs to the sending host, hence side A's index; the receiver
  // sees the same link under side B's index, checked below.
  ASSERT_EQ(SendText(ws_, sender, "scoped", V6(pair_->B().linkLocal, kPort, IndexIn(pair_->A()))),
            6);
  const Received received = ReceiveWithin(ws_, receiver);
  EXPECT_EQ(received.bytes, "scoped") << received.error;
  EXPECT_EQ(received.FromText(), pair_->A().linkLocal);
  EXPECT_EQ(received.From6().sin6_scope_id, IndexIn(pair_->B()));
}

}  // namespace
}  // namespace winsock
