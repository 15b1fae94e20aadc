// The details the log records of the endpoint's own reads and sends: the datagram waiting,
// looked at and left for the endpoint's read, and the address a send leaves from.

#include "capture/endpoint_details.h"

#include <gtest/gtest.h>

#include <string>

#include "capture/endpoint_socket.h"
#include "support/loopback_peer.h"

namespace capture {
namespace {

using testing_sockets::EndpointSocket;
using testing_support::LoopbackAddress;
using testing_support::LoopbackPeer;
using testing_support::PollUntil;

TEST(EndpointDetailsTest, TheWaitingDatagramIsLookedAtAndLeftForTheEndpoint) {
  EndpointSocket endpoint;
  LoopbackPeer peer;
  // Turned on before the peer sends, since the arrival time and the local address are checked
  // below.
  ASSERT_TRUE(EnableArrivalDetails(endpoint.sockets, endpoint.socket));
  bool empty = false;
  // An empty queue gives no datagram and sets the flag, which tells it apart from a look that
  // failed.
  EXPECT_FALSE(PeekWaitingDatagram(endpoint.sockets, endpoint.socket, &empty).has_value());
  EXPECT_TRUE(empty) << "nothing was sent yet";
  // Read before the send, so that the arrival time must fall between this and a second reading of
  // the same clock.
  const std::int64_t before = WallClockNow();
  ASSERT_TRUE(peer.SendTo(endpoint.port, std::string("\0peek\xff", 6)));
  std::optional<WaitingDatagram> waiting;
  // Arrival may lag behind the send, so the look is repeated until it finds something. Repeating
  // is harmless, as a look takes nothing from the queue.
  ASSERT_TRUE(PollUntil([&] {
    waiting = PeekWaitingDatagram(endpoint.sockets, endpoint.socket, &empty);
    return waiting.has_value();
  }));
  EXPECT_FALSE(empty);
  EXPECT_GE(waiting->timeNs, before);
  EXPECT_LE(waiting->timeNs, WallClockNow());
  EXPECT_EQ(waiting->length, 6u);
  EXPECT_EQ(waiting->bytes, std::string("\0peek\xff", 6));
  EXPECT_EQ(waiting->sender, udp::NetAddress::Ipv4(LoopbackAddress(), peer.Port()));
  EXPECT_EQ(waiting->local, udp::NetAddress::Ipv4(LoopbackAddress(), endpoint.port));
  int error = 0;
  // The endpoint's own read still gets the whole datagram, and the queue is empty after it: the
  // looks neither used it up nor doubled it.
  EXPECT_EQ(endpoint.ReadNext(error), std::string("\0peek\xff", 6));
  EXPECT_FALSE(PeekWaitingDatagram(endpoint.sockets, endpoint.socket, &empty).has_value());
  EXPECT_TRUE(empty);
}

TEST(EndpointDetailsTest, ADatagramTheEndpointWillDropShowsItsRealLength) {
  EndpointSocket endpoint;
  LoopbackPeer peer;
  ASSERT_TRUE(peer.SendTo(endpoint.port, std::string(3000, 'L')));
  std::optional<WaitingDatagram> waiting;
  ASSERT_TRUE(PollUntil([&] {
    waiting = PeekWaitingDatagram(endpoint.sockets, endpoint.socket);
    return waiting.has_value();
  }));
  // The look gives the full 3,000 with only the first 2,048 bytes, while the read below yields no
  // data, just the error. The real length is therefore known only from the look.
  EXPECT_EQ(waiting->length, 3000u);
  EXPECT_EQ(waiting->bytes, std::string(kLargestReceived, 'L'));
  int error = 0;
  EXPECT_FALSE(endpoint.ReadNext(error).has_value());
  EXPECT_EQ(error, winsock::WSAEMSGSIZE);
}

TEST(EndpointDetailsTest, RowsOfTheEndpointsOwnReadsAndSends) {
  const udp::NetAddress peer = udp::NetAddress::Ipv4(LoopbackAddress(), 4000);
  const udp::NetAddress local = udp::NetAddress::Ipv4(LoopbackAddress(), 5000);
  // The last argument decides the status: 5, the length of "hello", gives kOk, while the error
  // passed further down gives kFailed and is kept as the code. The length is 5 both times.
  const NewDatagram sent = SentRow(7, "hello", peer, local, 5);
  EXPECT_EQ(sent.direction, Direction::kOut);
  EXPECT_EQ(sent.status, RowStatus::kOk);
  EXPECT_EQ(sent.length, 5u);
  EXPECT_EQ(sent.peer, peer);
  EXPECT_EQ(sent.local, local);
  const NewDatagram failed = SentRow(8, "hello", peer, local, winsock::WSAEHOSTUNREACH);
  EXPECT_EQ(failed.status, RowStatus::kFailed);
  EXPECT_EQ(failed.code, winsock::WSAEHOSTUNREACH);
  EXPECT_EQ(failed.length, 5u);

  WaitingDatagram waiting{9, 3000, std::string(kLargestReceived, 'w'), peer, local, {}};
  const NewDatagram dropped = ReceivedRow(waiting);
  EXPECT_EQ(dropped.direction, Direction::kIn);
  EXPECT_EQ(dropped.status, RowStatus::kTooLong);
  EXPECT_EQ(dropped.length, 3000u);
  EXPECT_EQ(dropped.peer, peer);
  // Exactly 2,048 still fits; only a greater length makes the row too long.
  waiting.length = 2048;
  EXPECT_EQ(ReceivedRow(waiting).status, RowStatus::kOk);
}

TEST(EndpointDetailsTest, ASendFromEveryLocalAddressLeavesFromTheRoutesChoice) {
  EndpointSocket endpoint;
  const udp::NetAddress toward = udp::NetAddress::Ipv4(LoopbackAddress(), 9);
  // The socket's own address names no single interface, so the address comes from the route toward
  // the peer, here loopback, and the port from the socket.
  EXPECT_EQ(LocalAddressToward(endpoint.sockets, endpoint.socket, toward),
            udp::NetAddress::Ipv4(LoopbackAddress(), endpoint.port));
}

TEST(EndpointDetailsTest, NoDetailsWithoutASocket) {
  EndpointSocket endpoint;
  EXPECT_FALSE(EnableArrivalDetails(endpoint.sockets, 999'999));
  // Starts as true so that the check below proves the failed look wrote false, and didn't just
  // leave the flag alone.
  bool empty = true;
  EXPECT_FALSE(PeekWaitingDatagram(endpoint.sockets, 999'999, &empty).has_value());
  EXPECT_FALSE(empty) << "a failed look is no empty queue: the read tells why it failed";
  // Without a socket the answer is the default address, not an error.
  EXPECT_EQ(LocalAddressToward(endpoint.sockets, 999'999, udp::NetAddress{}), udp::NetAddress{});
}

}  // namespace
}  // namespace capture
