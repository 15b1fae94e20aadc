// The system's drops: what the socket says it dropped is what the kernel counted as lost to a
// full receive buffer, in a network of the test's own, where no other socket counts there.

#include <gtest/gtest.h>

#include <string>

#include "capture/endpoint_details.h"
#include "capture/endpoint_socket.h"
#include "support/private_network.h"

namespace capture {
namespace {

using testing_sockets::EndpointSocket;
using testing_support::LoopbackPeer;
using testing_support::ReceiveBufferErrors;

TEST(SystemDropsTest, WhatTheSocketSaysItDroppedIsWhatTheSystemCounted) {
  const bool ran = testing_support::RunInPrivateNetwork([] {
    EndpointSocket endpoint;
    LoopbackPeer peer;
    ASSERT_NE(endpoint.port, 0);
    const auto before = ReceiveBufferErrors();
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(SystemDropCount(endpoint.sockets, endpoint.socket), 0u);
    // Nothing reads while 20,000 datagrams come: the buffer fills and the system drops the rest.
    const std::string bytes(64, 'b');
    for (int n = 0; n < 20'000; ++n) ASSERT_TRUE(peer.SendTo(endpoint.port, bytes));
    const auto after = ReceiveBufferErrors();
    ASSERT_TRUE(after.has_value());
    const auto dropped = SystemDropCount(endpoint.sockets, endpoint.socket);
    ASSERT_TRUE(dropped.has_value());
    EXPECT_GT(*dropped, 0u);
    EXPECT_EQ(*dropped, *after - *before);
  });
  if (!ran) GTEST_SKIP() << "no network of the test's own: that needs CAP_SYS_ADMIN";
}

TEST(SystemDropsTest, NothingForAHandleThatNamesNoSocket) {
  EndpointSocket endpoint;
  EXPECT_EQ(SystemDropCount(endpoint.sockets, endpoint.socket + 100), std::nullopt);
}

}  // namespace
}  // namespace capture
