// The UDP endpoint on real sockets over 127.0.0.1: its start in both roles and every failure, one
// receive per call, sends that answer the last sender, and LastResult.

#include "udp/udp_endpoint.h"

#include <gtest/gtest.h>

#include <string>

#include "support/loopback_peer.h"
#include "support/param_name.h"
#include "support/private_network.h"
#include "udp/winsock_utilities.h"

namespace udp {
namespace {

using testing_support::LoopbackPeer;
using testing_support::PollUntil;

// Tests fill settings through Client or StartServer, start the endpoint, and then judge it by its
// status text, LastResult and the address records. UdpStart writes applied defaults back into
// settings, so a test can read the port and peer in use from there.
class EndpointTest : public ::testing::Test {
 protected:
  winsock::Winsock sockets;
  UdpEndpoint endpoint{sockets};
  UdpSettings settings;
  UdpStarted started;  // what the last Start did

  // The text is empty on success, so comparing it with an empty string prints the start's own
  // message when it fails.
  std::string Start() {
    started = endpoint.UdpStart(settings);
    return started.status.Text();
  }

  // Port 0 and an empty peer are allowed, and they are how tests ask for the endpoint's defaults.
  void Client(winsock::u_short port, std::string peer = "127.0.0.1", int interval = 100) {
    settings.UdpEnabled = settings::kFlagSet;
    settings.UdpServer = 0;
    settings.ExtIp = std::move(peer);
    settings.Port = port;
    settings.TxInterval = interval;
  }

  // A server on a free port; the port, or 0 when none could be bound.
  int StartServer(int interval = 100) {
    settings.UdpEnabled = settings::kFlagSet;
    settings.UdpServer = settings::kFlagSet;
    settings.TxInterval = interval;
    for (int attempt = 0; attempt < 100; ++attempt) {
      settings.Port = testing_support::RandomPort();
      // Start overwrites started on each attempt, so after the loop it describes the successful
      // one. Failures of any kind are retried, and a lasting one shows up as port 0.
      if (Start().empty()) return settings.Port;
    }
    return 0;
  }

  // The next datagram as UdpReceive gives it, polling a bounded number of times.
  std::string ReceiveOne() {
    // UdpReceive gives empty text both for an empty datagram and for none, so LastResult decides
    // when to stop polling. If nothing comes, the caller gets the empty text of the last attempt.
    std::string got;
    PollUntil([&] {
      got = endpoint.UdpReceive();
      return !IsWinsockError(endpoint.LastResult());
    });
    return got;
  }
};

TEST_F(EndpointTest, DisabledStartsNothing) {
  settings.Port = 5000;
  settings.TxInterval = 10;
  EXPECT_EQ(Start(), "");
  EXPECT_EQ(started.role, UdpRole::kNone);
  // The interval stays 0 although TxInterval is 10, so a disabled endpoint asks for no timer.
  EXPECT_EQ(started.interval, 0);
  EXPECT_EQ(endpoint.ThisIp(), "");
  EXPECT_EQ(settings.Port, 5000);
  endpoint.UdpSend("x");
  // The send reports that Winsock was not initialised, which shows that the disabled start did not
  // leave it started.
  EXPECT_EQ(endpoint.LastResult(), winsock::WSANOTINITIALISED);
}

// One way for a start to fail: the fault to inject, the exact status text, and the value the Port
// setting must have afterwards.
struct StartFault {
  const char* name;
  winsock::FaultPlan plan;
  const char* status;
  int portAfter;  // the Port default is applied only once a socket exists
};

class StartFaultTest : public EndpointTest, public ::testing::WithParamInterface<StartFault> {};

TEST_P(StartFaultTest, FailsWithItsMessageAndCleansUp) {
  sockets.SetFaults(GetParam().plan);
  // Port 0 asks for the default, so finding 0 there afterwards shows that the start stopped before
  // applying it.
  Client(0);
  EXPECT_EQ(Start(), GetParam().status);
  EXPECT_EQ(started.role, UdpRole::kNone);
  EXPECT_EQ(started.interval, 0);
  EXPECT_EQ(settings.Port, GetParam().portAfter);
  // After a failed start the send must see Winsock as not initialised. For the version and socket
  // faults this means the start undid a startup that had succeeded.
  endpoint.UdpSend("x");
  EXPECT_EQ(endpoint.LastResult(), winsock::WSANOTINITIALISED);
}

winsock::FaultPlan StartupFails() {
  winsock::FaultPlan plan;
  plan.startupError = winsock::WSASYSNOTREADY;
  return plan;
}
winsock::FaultPlan Version22() {
  winsock::FaultPlan plan;
  // 514 is 0x0202, with the major version in the low byte and the minor in the high one. The
  // status prints it in hexadecimal, hence the 202 in the expected text.
  plan.reportedVersion = 514;
  return plan;
}
winsock::FaultPlan NoSocket() {
  winsock::FaultPlan plan;
  plan.socketFails = true;
  return plan;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StartFaultTest,
    ::testing::Values(StartFault{"Startup", StartupFails(),
                                 "UDP Startup Error:\rNetwork subsystem is unusable.", 0},
                      StartFault{"Version", Version22(), "UDP Version Error:202", 0},
                      StartFault{"Socket", NoSocket(), "UDP Could Not Create Host Socket.", 0}),
    [](const auto& row) { return std::string(row.param.name); });

// setting is the signed 32-bit value given, port the 16-bit value the socket addresses must carry,
// and settingAfter what the start leaves in the setting.
struct PortCase {
  const char* name;
  std::int32_t setting;
  winsock::u_short port;
  std::int32_t settingAfter;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// bytes of the struct.
void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class PortTest : public EndpointTest, public ::testing::WithParamInterface<PortCase> {};

// 70000 - 65536 = 4464, so the socket uses 4464 while the setting keeps 70000. -1 has all its low
// bits set, which gives 65535. 65536 leaves 0 in the low 16 bits, so the default 12345 is used and
// also written back to the setting.
TEST_P(PortTest, LowSixteenBitsAreThePort) {
  Client(0);
  settings.Port = GetParam().setting;
  ASSERT_EQ(Start(), "");
  // sin_port is in network byte order, so the expected port goes through htons before it is
  // compared.
  EXPECT_EQ(endpoint.LocalAddr().sin_port, winsock::htons(GetParam().port));
  EXPECT_EQ(endpoint.PeerAddr().sin_port, winsock::htons(GetParam().port));
  EXPECT_EQ(endpoint.LocalAddr().sin_addr.s_addr, winsock::INADDR_ANY);
  EXPECT_EQ(settings.Port, GetParam().settingAfter);
}

// A setting whose low 16 bits are 0 is port 0 to the socket, and so takes the default like 0.
INSTANTIATE_TEST_SUITE_P(Rows, PortTest,
                         ::testing::Values(PortCase{"Zero", 0, 12345, 12345},
                                           PortCase{"Above65535", 70000, 4464, 70000},
                                           PortCase{"MinusOne", -1, 65535, -1},
                                           PortCase{"Of65536", 65536, 12345, 12345},
                                           PortCase{"Of131072", 131072, 12345, 12345},
                                           PortCase{"OfMinus65536", -65536, 12345, 12345}),
                         [](const auto& row) { return std::string(row.param.name); });

// Port 65536 must not leave a server on a port the system picks, nor a client sending to port 0:
// both meet on the default port. That port is fixed, so they meet in a network of their own.
TEST(DefaultPortTest, ServerAndClientOn65536MeetOnTheDefaultPort) {
  // Each endpoint gets its own Winsock, as two separate programs would have.
  winsock::Winsock serverSockets;
  winsock::Winsock clientSockets;
  UdpEndpoint server{serverSockets};
  UdpEndpoint client{clientSockets};
  UdpSettings serverSettings;
  serverSettings.UdpEnabled = serverSettings.UdpServer = settings::kFlagSet;
  UdpSettings clientSettings;
  clientSettings.UdpEnabled = settings::kFlagSet;
  // Inside the loop, settings names the pointer and hides the namespace, so the flags are set
  // before it.
  for (UdpSettings* settings : {&serverSettings, &clientSettings}) {
    settings->Port = 65536;
    settings->MyIp = "127.0.0.1";  // no host lookup needed
  }
  // An ASSERT that fails in the lambda leaves only the lambda, and the test then goes on to the
  // check of ran. That flag tells whether the private network could be had, not whether the checks
  // passed.
  const bool ran = testing_support::RunInPrivateNetwork([&] {
    ASSERT_EQ(server.UdpStart(serverSettings).status, result::Result<>{});
    EXPECT_EQ(serverSettings.Port, kDefaultPort);
    ASSERT_EQ(client.UdpStart(clientSettings).status, result::Result<>{});
    EXPECT_EQ(clientSettings.Port, kDefaultPort);
    client.UdpSend("to the default port");
    // The result of a send that worked is its byte count, and the text is 19 characters long.
    EXPECT_EQ(client.LastResult(), 19);
    // Nothing else listens in this network: the server has it only when bound to 12345.
    std::string got;
    PollUntil([&] {
      got = server.UdpReceive();
      return !IsWinsockError(server.LastResult());
    });
    EXPECT_EQ(got, "to the default port");
  });
  if (!ran) GTEST_SKIP() << "no network of the test's own: that needs CAP_SYS_ADMIN";
}

TEST_F(EndpointTest, ClientSendsExactBytesToItsPeer) {
  LoopbackPeer peer;
  // A peer on port 0 would make the client fall back to the default port, so the test stops here
  // in that case.
  ASSERT_NE(peer.Port(), 0);
  Client(peer.Port(), "", 25);
  ASSERT_EQ(Start(), "");
  EXPECT_EQ(settings.ExtIp, "127.0.0.1");
  EXPECT_EQ(started.role, UdpRole::kClient);
  EXPECT_EQ(started.interval, 25);

  // The length is given because the text would otherwise end at the first NUL. Nine takes the
  // eight bytes written out plus the literal's closing NUL, so with the four of the ending the
  // payload has 13 bytes, including two NULs, a line break and bytes above 127.
  const std::string payload = std::string("<b>\0\r\n\x80\xFF", 9) + " end";
  endpoint.UdpSend(payload);
  EXPECT_EQ(endpoint.LastResult(), static_cast<int>(payload.size()));
  const auto got = peer.Receive();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, payload);
}

TEST_F(EndpointTest, EmptyTextSendsAnEmptyDatagram) {
  LoopbackPeer peer;
  Client(peer.Port());
  ASSERT_EQ(Start(), "");
  endpoint.UdpSend("");
  // Zero is the byte count of a successful send here. On the peer's side, a result that is present
  // but empty tells an empty datagram from none at all.
  EXPECT_EQ(endpoint.LastResult(), 0);
  const auto got = peer.Receive();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "");
}

TEST_F(EndpointTest, ClientWithAHostNameHasNoPeer) {
  // The name is not looked up: text that is not a dotted address becomes INADDR_NONE. The start
  // still succeeds, and the trouble shows only when something is sent.
  Client(4000, "localhost");
  ASSERT_EQ(Start(), "");
  EXPECT_EQ(endpoint.PeerAddr().sin_addr.s_addr, winsock::INADDR_NONE);
  endpoint.UdpSend("x");
  EXPECT_TRUE(IsWinsockError(endpoint.LastResult()));
}

TEST_F(EndpointTest, ClientHearsNothingBeforeItsFirstSend) {
  Client(4000);
  ASSERT_EQ(Start(), "");
  // Nothing has been sent to this client, so the text is empty and LastResult holds an error,
  // which sets this apart from an empty datagram.
  EXPECT_EQ(endpoint.UdpReceive(), "");
  EXPECT_TRUE(IsWinsockError(endpoint.LastResult()));
}

TEST_F(EndpointTest, ClientAnswersAnotherHostThatSpokeToIt) {
  LoopbackPeer configured;
  LoopbackPeer other;
  Client(configured.Port());
  ASSERT_EQ(Start(), "");
  // The first send gives the client a local port, and the configured peer learns it from the
  // datagram. The other peer needs that address to speak to the client.
  endpoint.UdpSend("first");
  const auto first = configured.Receive();
  ASSERT_TRUE(first);
  ASSERT_TRUE(other.SendTo(first->from, "from other"));
  EXPECT_EQ(ReceiveOne(), "from other");
  // Receiving made the other peer the current one, so this send goes there and not to the address
  // in ExtIp.
  endpoint.UdpSend("back");
  const auto back = other.Receive();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->bytes, "back");
}

TEST_F(EndpointTest, ServerAnswersTheLastSender) {
  const int port = StartServer();
  ASSERT_NE(port, 0);
  EXPECT_EQ(started.role, UdpRole::kServer);
  EXPECT_EQ(started.interval, 100);
  // Nobody has spoken yet: the peer record is all zero.
  endpoint.UdpSend("nobody");
  EXPECT_TRUE(IsWinsockError(endpoint.LastResult()));

  LoopbackPeer a;
  LoopbackPeer b;
  ASSERT_TRUE(a.SendTo(static_cast<winsock::u_short>(port), "from a"));
  EXPECT_EQ(ReceiveOne(), "from a");
  // LastResult is the byte count of the datagram just received, and "from a" has six.
  EXPECT_EQ(endpoint.LastResult(), 6);
  // The second peer sends after the first datagram has been taken, which fixes who spoke last.
  ASSERT_TRUE(b.SendTo(static_cast<winsock::u_short>(port), "from b"));
  EXPECT_EQ(ReceiveOne(), "from b");
  endpoint.UdpSend("to b");
  const auto got = b.Receive();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "to b");
}

TEST_F(EndpointTest, OneDatagramPerReceive) {
  const int port = StartServer();
  ASSERT_NE(port, 0);
  LoopbackPeer peer;
  // Both datagrams are sent before the first receive, so a call that took more than one would lose
  // or join them.
  peer.SendTo(static_cast<winsock::u_short>(port), "one");
  peer.SendTo(static_cast<winsock::u_short>(port), "two");
  EXPECT_EQ(ReceiveOne(), "one");
  EXPECT_EQ(ReceiveOne(), "two");
  // Called directly and not through ReceiveOne, because the queue should be empty now and polling
  // would just run to its limit.
  EXPECT_EQ(endpoint.UdpReceive(), "");
  EXPECT_EQ(endpoint.LastResult(), winsock::WSAEWOULDBLOCK);
}

// A datagram size and whether it must arrive whole. The rows use 2048 and 2049, on either side of
// the limit.
struct SizeCase {
  std::size_t size;
  bool whole;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.size << (c.whole ? " bytes whole" : " bytes too long");
}

class DatagramSizeTest : public EndpointTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DatagramSizeTest, UpTo2048BytesArriveWhole) {
  const int port = StartServer();
  ASSERT_NE(port, 0);
  LoopbackPeer peer;
  const std::string payload(GetParam().size, '\x5A');
  peer.SendTo(static_cast<winsock::u_short>(port), payload);
  std::string got;
  PollUntil([&] {
    got = endpoint.UdpReceive();
    // The poll stops at anything but WSAEWOULDBLOCK. ReceiveOne would poll on past WSAEMSGSIZE,
    // and since the oversized datagram is gone after that one call, the next receive would
    // overwrite the error.
    return endpoint.LastResult() != winsock::WSAEWOULDBLOCK;
  });
  if (GetParam().whole) {
    EXPECT_EQ(got, payload);
    EXPECT_EQ(endpoint.LastResult(), static_cast<int>(payload.size()));
  } else {
    EXPECT_EQ(got, "");
    EXPECT_EQ(endpoint.LastResult(), winsock::WSAEMSGSIZE);
    // The lost datagram's sender did not become the peer.
    EXPECT_EQ(endpoint.PeerAddr().sin_port, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, DatagramSizeTest,
                         ::testing::Values(SizeCase{2048, true}, SizeCase{2049, false}),
                         testing_support::PrintedName());

TEST_F(EndpointTest, SecondServerOnAPortInUseCannotBind) {
  const int port = StartServer();
  ASSERT_NE(port, 0);
  winsock::Winsock otherSockets;
  UdpEndpoint other{otherSockets};
  // The copy carries the port that the first server holds, so the second start gets past every
  // step up to the bind.
  UdpSettings same = settings;
  const UdpStarted refused = other.UdpStart(same);
  EXPECT_EQ(refused.status.Text(), "UDP Host Socket Failed to Bind:\rAddress already in use.");
  EXPECT_EQ(refused.role, UdpRole::kNone);
  EXPECT_EQ(refused.interval, 0);
}

TEST_F(EndpointTest, NoTimerWithoutAPositiveInterval) {
  // Neither 0 nor a negative interval may reach the timer: both are reported as 0. The cleanup in
  // each round lets the next start begin afresh.
  for (int interval : {0, -5}) {
    Client(4000, "127.0.0.1", interval);
    ASSERT_EQ(Start(), "");
    EXPECT_EQ(started.interval, 0) << interval;
    endpoint.WSACleanup();
  }
}

TEST_F(EndpointTest, ThisIpIsMyIpOrTheLocalHostsAddress) {
  Client(4000);
  // Text that is no address at all shows that MyIp is passed through without being parsed or
  // looked up.
  settings.MyIp = "shown only";
  ASSERT_EQ(Start(), "");
  EXPECT_EQ(endpoint.ThisIp(), "shown only");
  endpoint.WSACleanup();

  settings.MyIp.clear();
  ASSERT_EQ(Start(), "");
  EXPECT_EQ(endpoint.ThisIp(), ResolveToText(sockets, LocalHostName(sockets)));
  // Without this check the comparison above would also hold if both lookups gave empty text.
  EXPECT_NE(endpoint.ThisIp(), "");
}

TEST_F(EndpointTest, ServerKeepsItsPeerAcrossARestart) {
  LoopbackPeer peer;
  Client(peer.Port());
  ASSERT_EQ(Start(), "");
  endpoint.WSACleanup();
  ASSERT_NE(StartServer(), 0);
  // The server has received nothing since its start, so the peer can only be the one the client
  // role set. A server that had no earlier peer fails at this point, as ServerAnswersTheLastSender
  // shows.
  endpoint.UdpSend("still to the old peer");
  const auto got = peer.Receive();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "still to the old peer");
}

}  // namespace
}  // namespace udp
