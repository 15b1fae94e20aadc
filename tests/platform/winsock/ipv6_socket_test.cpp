// AF_INET6 sockets on ::1: the same datagram rules as IPv4, 28-byte records, IPv6 only until
// IPV6_V6ONLY is switched off, and then IPv4 peers as ::ffff:a.b.c.d.

#include <gtest/gtest.h>

#include <string>

#include "platform/winsock/winsock.h"
#include "support/winsock2_helpers.h"

namespace winsock {
namespace {

using namespace winsock::testing;

// Exercises AF_INET6 datagram sockets over the loopback, with helpers that build records, bind to
// a free port and wait for a datagram. The first fixture pairs a bound receiver with an unbound
// sender and covers delivery, size limits, repeated binds and refused destinations. A table then
// feeds bind and sendto records whose family or declared length is wrong. The second fixture sets
// an IPv6 server against an IPv4 peer and leaves the server unbound, because IPV6_V6ONLY can only
// be changed before the bind.
Record Loopback6(u_short port) { return V6("::1", port); }
Record Any6(u_short port) { return V6("::", port); }
Record Loopback4(u_short port) { return V4("127.0.0.1", port); }

// A started Winsock with an IPv6 receiver bound to ::1 and an unbound IPv6 sender.
class Ipv6Pair : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Start(ws_), 0);
    receiver_ = OpenNonBlocking(ws_, AF_INET6);
    sender_ = OpenNonBlocking(ws_, AF_INET6);
    ASSERT_NE(receiver_, INVALID_SOCKET) << ws_.WSAGetLastError();
    ASSERT_NE(sender_, INVALID_SOCKET);
    // Takes the function that builds the record, not a finished one, because the port is not known
    // beforehand; 0 means that no bind succeeded.
    port_ = BindSomewhere(ws_, receiver_, Loopback6);
    ASSERT_NE(port_, 0);
  }

  Winsock ws_;
  SOCKET receiver_ = INVALID_SOCKET;
  // Never bound explicitly; its first successful send gives it a port.
  SOCKET sender_ = INVALID_SOCKET;
  u_short port_ = 0;
};

TEST_F(Ipv6Pair, ADatagramArrivesWholeWithItsSenderInA28ByteRecord) {
  // 2048 bytes is the largest payload that gets through; the next test shows 2049 being lost.
  const std::string payload(2048, 'x');
  ASSERT_EQ(SendText(ws_, sender_, payload, Loopback6(port_)), 2048);
  const Received received = ReceiveWithin(ws_, receiver_);
  ASSERT_EQ(received.result, 2048) << received.error;
  EXPECT_EQ(received.bytes, payload);
  EXPECT_EQ(received.fromLength, 28);
  EXPECT_EQ(received.From6().sin6_family, AF_INET6);
  EXPECT_EQ(received.FromText(), "::1");
  EXPECT_NE(received.From6().sin6_port, 0);

  // The sender record answers the sender.
  Record back;
  // Family, port, address and scope all sit in the received record, so it is copied whole and used
  // as the destination unchanged.
  std::memcpy(&back.storage, &received.from, sizeof received.from);
  back.length = received.fromLength;
  ASSERT_EQ(SendText(ws_, receiver_, "back", back), 4);
  EXPECT_EQ(ReceiveWithin(ws_, sender_).bytes, "back");
}

TEST_F(Ipv6Pair, AnOversizedDatagramIsLostWholeAndTheSenderRecordStays) {
  // The send itself succeeds and reports all 2049 bytes; the loss shows only at the receiver.
  ASSERT_EQ(SendText(ws_, sender_, std::string(2049, 'y'), Loopback6(port_)), 2049);
  ASSERT_EQ(SendText(ws_, sender_, "next", Loopback6(port_)), 4);
  Received oversized = ReceiveWithin(ws_, receiver_);
  EXPECT_EQ(oversized.result, SOCKET_ERROR);
  EXPECT_EQ(oversized.error, WSAEMSGSIZE);
  // Nothing of the oversized datagram is left in the queue, so the next receive starts at the
  // following one.
  EXPECT_EQ(ReceiveWithin(ws_, receiver_).bytes, "next");
}

TEST_F(Ipv6Pair, ASecondBindOfThePortIsAddressInUse) {
  const SOCKET second = ws_.socket(AF_INET6, SOCK_DGRAM, 0);
  const Record same = Loopback6(port_);
  EXPECT_EQ(ws_.bind(second, same.Get(), same.length), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEADDRINUSE);
  const Record again = Loopback6(0);
  // Binding a bound socket again is WSAEINVAL even with port 0, where no port conflict is
  // possible; WSAEADDRINUSE is for another socket wanting the same port.
  EXPECT_EQ(ws_.bind(receiver_, again.Get(), again.length), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEINVAL);
}

TEST_F(Ipv6Pair, ReceiveOnANeverBoundSocketIsInvalid) {
  // This sender has neither bound nor sent, so it has no port on which anything could arrive.
  EXPECT_EQ(ReceiveWithin(ws_, sender_).error, WSAEINVAL);
}

// --- Records of the wrong size or family --------------------------------------------------------

struct RecordRow {
  const char* name;
  int socketFamily;
  Record record;
  int code;
};

void PrintTo(const RecordRow& row, std::ostream* out) { *out << row.name; }

class WrongRecord : public ::testing::TestWithParam<RecordRow> {};

// Both calls must judge the record alike and give the same code.
TEST_P(WrongRecord, IsRefusedByBindAndSendto) {
  Winsock ws;
  ASSERT_EQ(Start(ws), 0);
  const SOCKET s = ws.socket(GetParam().socketFamily, SOCK_DGRAM, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  const Record& record = GetParam().record;
  EXPECT_EQ(ws.sendto(s, "x", 1, 0, record.Get(), record.length), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), GetParam().code);
  EXPECT_EQ(ws.bind(s, record.Get(), record.length), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), GetParam().code);
}

// Changes only the declared length and leaves the bytes alone, so it can also claim more than the
// record has, as with the IPv4 record passed off as 28 bytes.
Record Shortened(Record record, int length) {
  record.length = length;
  return record;
}

// The length is judged before the family: an IPv4 record on an IPv6 socket is WSAEFAULT at its own
// 16 bytes, and WSAEAFNOSUPPORT only once it claims the 28 that the socket needs.
INSTANTIATE_TEST_SUITE_P(
    Table, WrongRecord,
    ::testing::Values(
        RecordRow{"Ipv4RecordOnIpv6Socket", AF_INET6, Shortened(Loopback4(5000), 28),
                  WSAEAFNOSUPPORT},
        RecordRow{"ShortRecordOnIpv6Socket", AF_INET6, Loopback4(5000), WSAEFAULT},
        RecordRow{"TruncatedIpv6Record", AF_INET6, Shortened(Loopback6(5000), 24), WSAEFAULT},
        RecordRow{"Ipv6RecordOnIpv4Socket", AF_INET, Loopback6(5000), WSAEAFNOSUPPORT}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Ipv6Pair, ASenderRecordShorterThan28BytesIsABadAddress) {
  char buffer[16];
  sockaddr_in6 from{};
  // Enough for an IPv4 record but not for the 28 bytes of an IPv6 one. Nothing has been sent to
  // this non-blocking socket, so the length is refused without a datagram having to be there.
  int fromLength = 16;
  EXPECT_EQ(ws_.recvfrom(receiver_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                         &fromLength),
            SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEFAULT);
}

struct NullRow {
  const char* name;
  const char* address;
  // The receiver's port is known only after SetUp, so a row can only say whether to use it; false
  // means port 0.
  bool usePort;
};

void PrintTo(const NullRow& row, std::ostream* out) { *out << row.name; }

class NullDestination : public Ipv6Pair, public ::testing::WithParamInterface<NullRow> {};

TEST_P(NullDestination, IsRefusedAndNothingIsSent) {
  const Record to = V6(GetParam().address, GetParam().usePort ? port_ : 0);
  EXPECT_EQ(SendText(ws_, sender_, "x", to), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEADDRNOTAVAIL);
  // Had the refused datagram gone out, it would be received first. The marker shows that it did
  // not, without waiting for a timeout.
  ASSERT_EQ(SendText(ws_, sender_, "marker", Loopback6(port_)), 6);
  EXPECT_EQ(ReceiveWithin(ws_, receiver_).bytes, "marker");
}

// The mapped wildcard is treated as a wildcard even though the sender is IPv6 only, where a mapped
// loopback address gives WSAENETUNREACH.
INSTANTIATE_TEST_SUITE_P(Table, NullDestination,
                         ::testing::Values(NullRow{"AnyAddress", "::", true},
                                           NullRow{"MappedAnyAddress", "::ffff:0.0.0.0", true},
                                           NullRow{"PortZero", "::1", false}),
                         [](const auto& row) { return std::string(row.param.name); });

// --- IPv6 only, or dual-stack --------------------------------------------------------------------

class DualStack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Start(ws_), 0);
    server_ = OpenNonBlocking(ws_, AF_INET6);
    peer4_ = OpenNonBlocking(ws_, AF_INET);
    ASSERT_NE(server_, INVALID_SOCKET);
    ASSERT_NE(peer4_, INVALID_SOCKET);
  }

  Winsock ws_;
  SOCKET server_ = INVALID_SOCKET;
  SOCKET peer4_ = INVALID_SOCKET;
};

TEST_F(DualStack, ANewIpv6SocketTakesIpv6Only) {
  EXPECT_EQ(GetInt(ws_, server_, IPPROTO_IPV6, IPV6_V6ONLY), 1u);
  // Bound to the wildcard address, which would also claim the port for IPv4 if the socket were
  // dual-stack.
  const u_short port = BindSomewhere(ws_, server_, Any6);
  ASSERT_NE(port, 0);
  // An IPv4 socket can take the same port: the IPv6 one does not hold it for IPv4.
  const Record v4 = V4("127.0.0.1", port);
  EXPECT_EQ(ws_.bind(peer4_, v4.Get(), v4.length), 0);
  // And the IPv6 one cannot send to an IPv4 peer.
  EXPECT_EQ(SendText(ws_, server_, "x", V6("::ffff:127.0.0.1", port)), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAENETUNREACH);
}

TEST_F(DualStack, WithV6OnlyOffIpv4PeersAreMappedBothWays) {
  // Has to come before the bind, after which the option is fixed.
  ASSERT_EQ(SetInt(ws_, server_, IPPROTO_IPV6, IPV6_V6ONLY, 0), 0);
  EXPECT_EQ(GetInt(ws_, server_, IPPROTO_IPV6, IPV6_V6ONLY), 0u);
  const u_short port = BindSomewhere(ws_, server_, Any6);
  ASSERT_NE(port, 0);

  ASSERT_EQ(SendText(ws_, peer4_, "from four", Loopback4(port)), 9);
  const Received received = ReceiveWithin(ws_, server_);
  ASSERT_EQ(received.bytes, "from four") << received.error;
  EXPECT_EQ(received.FromText(), "::ffff:127.0.0.1");

  Record back;
  // The mapped sender goes back as the destination unchanged, so a dual-stack server can answer
  // either family without telling them apart.
  std::memcpy(&back.storage, &received.from, sizeof received.from);
  back.length = received.fromLength;
  ASSERT_EQ(SendText(ws_, server_, "to four", back), 7);
  const Received answer = ReceiveWithin(ws_, peer4_);
  EXPECT_EQ(answer.bytes, "to four");
  // The IPv4 peer sees a plain IPv4 sender with the server's own port, compared in network byte
  // order.
  EXPECT_EQ(answer.From4().sin_port, htons(port));

  // IPv6 peers still reach it on the same port.
  const SOCKET peer6 = OpenNonBlocking(ws_, AF_INET6);
  ASSERT_EQ(SendText(ws_, peer6, "from six", Loopback6(port)), 8);
  EXPECT_EQ(ReceiveWithin(ws_, server_).bytes, "from six");
}

TEST_F(DualStack, V6OnlyCannotChangeOnceBound) {
  ASSERT_NE(BindSomewhere(ws_, server_, Loopback6), 0);
  // Refused even though the socket is bound to ::1 and not to the wildcard.
  EXPECT_EQ(SetInt(ws_, server_, IPPROTO_IPV6, IPV6_V6ONLY, 0), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEINVAL);
}

TEST_F(DualStack, AMappedBroadcastNeedsThePermissionToo) {
  // Switched off first, or the mapped address could be refused as unreachable before the broadcast
  // permission matters.
  ASSERT_EQ(SetInt(ws_, server_, IPPROTO_IPV6, IPV6_V6ONLY, 0), 0);
  EXPECT_EQ(SendText(ws_, server_, "x", V6("::ffff:255.255.255.255", 5000)), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEACCES);
}

}  // namespace
}  // namespace winsock
