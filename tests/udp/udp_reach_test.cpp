// The endpoint's reach beyond IPv4 unicast, on real sockets: IPv6 and dual-stack on loopback;
// broadcast and multicast between two network namespaces of the test's own (see
// tests/support/veth_pair.h), the program's endpoint on each side. With no reach settings the
// endpoint is as it always was (udp_endpoint_test.cpp); the rows here that show it say so.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "settings/flags.h"
#include "support/loopback_peer.h"
#include "support/veth_pair.h"
#include "support/winsock2_helpers.h"
#include "udp/udp_endpoint.h"

namespace udp {
namespace {

using testing_support::LoopbackPeer;
using testing_support::PollUntil;
using testing_support::VethPair;

constexpr std::int32_t kPort = 5000;  // on the test's own segment only
// This address lies in the administratively scoped multicast range, which is meant for use within
// a site.
constexpr const char* kGroup = "239.1.2.3";

// One program's endpoint: its own Winsock, settings and reach settings.
struct Program {
  // Declared before the endpoint, which is constructed from it and must be destroyed before it.
  winsock::Winsock sockets;
  UdpEndpoint endpoint{sockets};
  UdpSettings settings;
  ReachSettings reach;
  UdpStarted started;

  // Fills in the settings without starting anything, so a test can still change the settings or
  // the reach before Start. ExtIp and MyIp keep what they held.
  void Server(std::int32_t port) {
    settings.UdpEnabled = settings::kFlagSet;
    settings.UdpServer = settings::kFlagSet;
    settings.Port = port;
    settings.TxInterval = 100;
  }
  void Client(std::int32_t port, std::string peer) {
    settings.UdpEnabled = settings::kFlagSet;
    settings.UdpServer = 0;
    settings.Port = port;
    settings.ExtIp = std::move(peer);
    settings.TxInterval = 100;
  }
  // The settings are read at each start, so changes made between a cleanup and the next start take
  // effect then.
  std::string Start() {
    started = endpoint.UdpStart(settings, reach);
    return started.status.Text();
  }
  // The next datagram, polled a bounded number of times; empty when none came.
  std::string ReceiveOne() {
    std::string got;
    // When polling runs out, a marker text is returned instead of the last empty result, so a test
    // can tell a missing datagram from an empty one and can also expect silence.
    const bool came = PollUntil([&] {
      got = endpoint.UdpReceive();
      return !IsWinsockError(endpoint.LastResult());
    });
    return came ? got : std::string("<nothing>");
  }
  // Includes the sender's port, so it suits senders whose port the test knows. A marker text
  // stands for no sender yet.
  std::string SenderText() const {
    return endpoint.LastSender() ? endpoint.LastSender()->Text() : std::string("<none>");
  }
  // The last sender's address without its port (a client's port is the system's choice).
  std::string SenderHost() const {
    return endpoint.LastSender() ? endpoint.LastSender()->HostText() : std::string("<none>");
  }
};

// A server on a free loopback port with the given reach; its port, or 0.
int StartServerSomewhere(Program& program) {
  // A taken port makes the start fail, so a new one is drawn up to 100 times. The reach settings
  // stay as the test set them, and a lasting failure gives 0.
  for (int attempt = 0; attempt < 100; ++attempt) {
    program.Server(testing_support::RandomPort());
    if (program.Start().empty()) return program.settings.Port;
  }
  return 0;
}

// --- As it always was ---------------------------------------------------------------------------

TEST(ReachOff, ASendTo255_255_255_255StillFailsWithPermissionDenied) {
  Program client;
  client.Client(4000, "255.255.255.255");
  ASSERT_EQ(client.Start(), "");
  client.endpoint.UdpSend("x");
  // Winsock refuses a broadcast from a socket without the broadcast option with WSAEACCES, so this
  // result shows that the option is off unless asked for.
  EXPECT_EQ(client.endpoint.LastResult(), winsock::WSAEACCES);
  EXPECT_FALSE(client.endpoint.Broadcasting());
  EXPECT_FALSE(client.endpoint.JoinedGroup());
}

TEST(ReachOff, AnIpv6LiteralIsNoAddressToInetAddr) {
  Program client;
  client.Client(4000, "::1");
  ASSERT_EQ(client.Start(), "");
  // The start succeeds all the same; an address that cannot be read leaves the client without a
  // usable peer.
  EXPECT_EQ(client.endpoint.PeerAddr().sin_addr.s_addr, winsock::INADDR_NONE);
}

// --- Broadcast on loopback: the parse, not the send ---------------------------------------------

TEST(Broadcast, AnExtIpThatIsNoAddressIsNeverTakenAsTheBroadcastAddress) {
  Program client;
  client.reach.Broadcast = true;
  client.Client(4000, "no-such-host");
  ASSERT_EQ(client.Start(), "");
  EXPECT_TRUE(client.endpoint.Broadcasting());
  EXPECT_EQ(client.endpoint.Peer().Text(), "0.0.0.0:4000");
  client.endpoint.UdpSend("x");
  EXPECT_EQ(client.endpoint.LastResult(), winsock::WSAEADDRNOTAVAIL);
}

TEST(Broadcast, TheBroadcastAddressItselfIsTheBroadcastAddress) {
  Program client;
  client.reach.Broadcast = true;
  // The same all-ones value is accepted when it is typed out as an address. Only the parsed peer
  // is checked, and nothing is sent.
  client.Client(4000, "255.255.255.255");
  ASSERT_EQ(client.Start(), "");
  EXPECT_EQ(client.endpoint.Peer().Text(), "255.255.255.255:4000");
}

// --- IPv6 ----------------------------------------------------------------------------------------

TEST(Ipv6, ADualStackServerHearsBothFamiliesAndPrintsIpv4PeersDotted) {
  Program server;
  server.reach.Ipv6 = true;
  const int port = StartServerSomewhere(server);
  ASSERT_NE(port, 0);
  // The unspecified IPv6 address is what a dual-stack server binds to, and one socket then takes
  // both families.
  EXPECT_EQ(server.endpoint.Local().Text(), "[::]:" + std::to_string(port));

  LoopbackPeer four;
  ASSERT_TRUE(four.SendTo(static_cast<winsock::u_short>(port), "from four"));
  EXPECT_EQ(server.ReceiveOne(), "from four");
  // An IPv4 sender reaches an IPv6 socket as a mapped address such as ::ffff:127.0.0.1. The text
  // must show the plain dotted form, just as an IPv4 socket would.
  EXPECT_EQ(server.SenderText(), "127.0.0.1:" + std::to_string(four.Port()));
  server.endpoint.UdpSend("to four");
  const auto answer = four.Receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->bytes, "to four");

  winsock::Winsock ws;
  ASSERT_EQ(winsock::testing::Start(ws), 0);
  // A plain IPv6 socket plays the second peer, since LoopbackPeer serves as the IPv4 one here.
  const winsock::SOCKET six = winsock::testing::OpenNonBlocking(ws, winsock::AF_INET6);
  ASSERT_EQ(
      winsock::testing::SendText(ws, six, "from six",
                                 winsock::testing::V6("::1", static_cast<winsock::u_short>(port))),
      8);
  EXPECT_EQ(server.ReceiveOne(), "from six");
  // rfind from position 0 tests for the prefix alone. The port after it was chosen by the system,
  // so it is not compared.
  EXPECT_EQ(server.SenderText().rfind("[::1]:", 0), 0u) << server.SenderText();
  server.endpoint.UdpSend("to six");
  EXPECT_EQ(winsock::testing::ReceiveWithin(ws, six).bytes, "to six");
}

// One ExtIp text, the host it must be read as, and the result of sending one byte there.
struct PeerRow {
  const char* name;
  const char* extIp;
  const char* peer;  // Peer().HostText() after the start
  int sendResult;    // 1 for a send that goes out
};

void PrintTo(const PeerRow& row, std::ostream* out) { *out << row.name; }

class Ipv6Peer : public ::testing::TestWithParam<PeerRow> {};

TEST_P(Ipv6Peer, TheClientTakesLiteralsOfBothFamilies) {
  // The IPv6 rows send to this port number on ::1, where nothing needs to listen: a UDP send
  // succeeds once the datagram is handed over.
  LoopbackPeer target;  // somewhere to send the IPv4 ones
  Program client;
  client.reach.Ipv6 = true;
  client.Client(target.Port(), GetParam().extIp);
  ASSERT_EQ(client.Start(), "");
  EXPECT_EQ(client.endpoint.Peer().HostText(), GetParam().peer);
  client.endpoint.UdpSend("x");
  if (GetParam().sendResult == 1) {
    EXPECT_EQ(client.endpoint.LastResult(), 1);
  } else {
    EXPECT_EQ(client.endpoint.LastResult(), GetParam().sendResult);
  }
}

// In the short form 127.1 the last number fills the remaining three bytes, which gives 127.0.0.1.
// 1::2::3 is invalid because the double colon may appear once. The host name is not looked up, so
// like the invalid text it leaves the unspecified address, and sending there fails.
INSTANTIATE_TEST_SUITE_P(
    Table, Ipv6Peer,
    ::testing::Values(PeerRow{"Loopback6", "::1", "::1", 1},
                      PeerRow{"Bracketed", "[::1]", "::1", 1},
                      PeerRow{"Ipv4Mapped", "127.0.0.1", "127.0.0.1", 1},
                      PeerRow{"ShortIpv4", "127.1", "127.0.0.1", 1},
                      PeerRow{"HostName", "localhost", "::", winsock::WSAEADDRNOTAVAIL},
                      PeerRow{"Garbage", "1::2::3", "::", winsock::WSAEADDRNOTAVAIL}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Ipv6, AnIpv4ClientSendsToAnIpv4PeerThroughTheDualStackSocket) {
  LoopbackPeer target;
  Program client;
  client.reach.Ipv6 = true;
  client.Client(target.Port(), "");
  ASSERT_EQ(client.Start(), "");
  // The default peer stays the IPv4 loopback address even on an IPv6 socket, which reaches it in
  // mapped form.
  EXPECT_EQ(client.settings.ExtIp, "127.0.0.1");
  client.endpoint.UdpSend("mapped");
  const auto got = target.Receive();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "mapped");
  // The reply comes back through the same socket.
  ASSERT_TRUE(target.SendTo(got->from, "reply"));
  EXPECT_EQ(client.ReceiveOne(), "reply");
  EXPECT_EQ(client.SenderText(), "127.0.0.1:" + std::to_string(target.Port()));
}

TEST(Ipv6, WithoutIpv6AnIpv6ExtIpIsNoPeer) {
  Program client;
  client.reach.Broadcast = true;  // some reach in use, so ExtIp is read as an address
  client.Client(4000, "::1");
  ASSERT_EQ(client.Start(), "");
  // The unspecified address is the IPv4 one here, since without Ipv6 the endpoint stays in the
  // IPv4 family.
  EXPECT_EQ(client.endpoint.Peer().HostText(), "0.0.0.0");
}

TEST(Ipv6, MyIpIsShownAsTyped) {
  Program client;
  client.reach.Ipv6 = true;
  client.Client(4000, "::1");
  // Written back from a parsed address this would read fe80::1, so the unchanged capitals and
  // zeros show that the text is not parsed.
  client.settings.MyIp = "FE80::0001";
  ASSERT_EQ(client.Start(), "");
  EXPECT_EQ(client.endpoint.ThisIp(), "FE80::0001");
}

TEST(Ipv6, ARestartIntoTheOtherFamilyKeepsThePeer) {
  LoopbackPeer peer;
  Program program;
  program.Client(peer.Port(), "127.0.0.1");
  ASSERT_EQ(program.Start(), "");
  program.endpoint.WSACleanup();
  // The first start was a plain IPv4 client, and the second opens a dual-stack socket. The
  // remembered IPv4 peer has to be carried into the new family for the send below to reach it.
  program.reach.Ipv6 = true;
  ASSERT_NE(StartServerSomewhere(program), 0);
  program.endpoint.UdpSend("still to the old peer");
  const auto got = peer.Receive();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "still to the old peer");
}

// --- Joins that fail -----------------------------------------------------------------------------

struct JoinRow {
  // The remaining fields give the group and interface as typed, whether IPv6 is on, and the full
  // status text. An empty interface leaves the choice to the system.
  const char* name;
  const char* group;
  const char* interface;
  bool ipv6;
  const char* status;
};

void PrintTo(const JoinRow& row, std::ostream* out) { *out << row.name; }

class FailedJoin : public ::testing::TestWithParam<JoinRow> {};

TEST_P(FailedJoin, FailsTheStartWithItsTextAsABindFailureDoes) {
  Program server;
  server.reach.MulticastGroup = GetParam().group;
  server.reach.MulticastInterface = GetParam().interface;
  server.reach.Ipv6 = GetParam().ipv6;
  server.Server(0);
  // A taken port would hide the failure under test, so a new port is drawn as long as the text
  // speaks of the bind. Any other outcome, the expected join failure included, ends the loop.
  for (int attempt = 0; attempt < 100; ++attempt) {
    server.settings.Port = testing_support::RandomPort();
    if (server.Start().find("Bind") == std::string::npos) break;
  }
  EXPECT_EQ(server.started.status.Text(), GetParam().status);
  EXPECT_EQ(server.started.role, UdpRole::kNone);
  EXPECT_EQ(server.started.interval, 0);
  EXPECT_FALSE(server.endpoint.JoinedGroup());
  server.endpoint.UdpSend("x");
  // The socket was already bound when the join failed, so this shows that the start undid
  // everything and left Winsock uninitialised.
  EXPECT_EQ(server.endpoint.LastResult(), winsock::WSANOTINITIALISED);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailedJoin,
    ::testing::Values(
        JoinRow{"NotAGroup", "10.0.0.1", "", false,
                "UDP Host Socket Failed to Join 10.0.0.1:\rInvalid Argument."},
        JoinRow{"NotAnAddress", "my-group", "", false,
                "UDP Host Socket Failed to Join my-group:\rInvalid Argument."},
        JoinRow{"Ipv6GroupWithoutIpv6", "ff12::1", "", false,
                "UDP Host Socket Failed to Join ff12::1:\rAddress family not supported by "
                "protocol family."},
        JoinRow{"NoSuchInterface", kGroup, "no-such-if", false,
                "UDP Host Socket Failed to Join 239.1.2.3:\rCan't assign requested address."},
        JoinRow{"AddressOfNoInterface", kGroup, "192.0.2.77", false,
                "UDP Host Socket Failed to Join 239.1.2.3:\rCan't assign requested address."},
        JoinRow{"Ipv6OnAnAddressOfNoInterface", "ff12::1", "192.0.2.77", true,
                "UDP Host Socket Failed to Join ff12::1:\rCan't assign requested address."}),
    [](const auto& row) { return std::string(row.param.name); });

// --- On a segment of the test's own --------------------------------------------------------------

class Segment : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so the tests may use pair_ without
  // checking it.
  void SetUp() override {
    std::string whyNot;
    pair_ = VethPair::Make(whyNot);
    if (!pair_) {
      GTEST_SKIP() << "No veth pair: " << whyNot;
    }
  }

  // Starts the program's endpoint inside the side's namespace (its socket stays there). MyIp is
  // given, so that no start asks a resolver the namespace cannot reach.
  std::string StartIn(const VethPair::Side& side, Program& program) {
    program.settings.MyIp = side.ipv4;
    // ASSERT cannot be used in a function that returns a value, so a failure to enter the
    // namespace is recorded and the function goes on. Sends and receives are later made from
    // outside, because a socket keeps the namespace it was created in.
    EXPECT_TRUE(pair_->In(side, [&] { program.Start(); }));
    return program.started.status.Text();
  }

  // Runs `work` inside the side's namespace, where interface names are that side's.
  std::string TextIn(const VethPair::Side& side, const std::function<std::string()>& work) {
    // The text stays empty if the work could not be run in the namespace, and the comparison in
    // the calling test then fails.
    std::string text;
    pair_->In(side, [&] { text = work(); });
    return text;
  }

  // Destroyed with the fixture, after the programs local to the test body have closed their
  // sockets.
  std::unique_ptr<VethPair> pair_;
};

struct BroadcastRow {
  const char* name;
  const char* extIp;
};

void PrintTo(const BroadcastRow& row, std::ostream* out) { *out << row.name; }

class SegmentBroadcast : public Segment, public ::testing::WithParamInterface<BroadcastRow> {};

TEST_P(SegmentBroadcast, RepliesAreShownWithTheirSenderAndTheClientKeepsBroadcasting) {
  Program server;
  // The server has no reach settings: receiving a broadcast needs no option, only sending one
  // does.
  server.Server(kPort);
  ASSERT_EQ(StartIn(pair_->B(), server), "");
  Program client;
  client.reach.Broadcast = true;
  client.Client(kPort, GetParam().extIp);
  ASSERT_EQ(StartIn(pair_->A(), client), "");

  client.endpoint.UdpSend("anyone there?");
  // The broadcast was sent whole: the text has 13 characters.
  EXPECT_EQ(client.endpoint.LastResult(), 13);
  EXPECT_EQ(server.ReceiveOne(), "anyone there?");
  EXPECT_EQ(server.SenderHost(), pair_->A().ipv4);

  // The server answers its last sender, so the reply goes to the client's own address and not to
  // the whole segment.
  server.endpoint.UdpSend("here");
  EXPECT_EQ(client.ReceiveOne(), "here");
  EXPECT_EQ(client.SenderText(), pair_->B().ipv4 + ":" + std::to_string(kPort));
  // A plain client would now have the replying server as its peer. A broadcasting client records
  // the sender but keeps its peer, so the next send is a broadcast again.
  EXPECT_EQ(client.endpoint.Peer().HostText(), GetParam().extIp);

  client.endpoint.UdpSend("again");
  EXPECT_EQ(server.ReceiveOne(), "again");
}

// The limited broadcast goes to all hosts on the local link, and the directed one to all hosts of
// the pair's own subnet.
INSTANTIATE_TEST_SUITE_P(Table, SegmentBroadcast,
                         ::testing::Values(BroadcastRow{"Limited", "255.255.255.255"},
                                           BroadcastRow{"Directed", VethPair::kBroadcast}),
                         [](const auto& row) { return std::string(row.param.name); });

// Device names and addresses belong to a side of the pair, which exists only once the test runs,
// so a row holds a function that picks one of them and not the text itself.
struct InterfaceRow {
  const char* name;
  // MCASTIF on each side, from the side's device and address.
  std::string (*interface)(const VethPair::Side& side);
};

void PrintTo(const InterfaceRow& row, std::ostream* out) { *out << row.name; }

class SegmentMulticast : public Segment, public ::testing::WithParamInterface<InterfaceRow> {};

TEST_P(SegmentMulticast, TheServerJoinsTheClientSendsThereAndKeepsSendingThere) {
  Program server;
  server.reach.MulticastGroup = kGroup;
  // Each program is given the interface of its own side: the server's chooses where the group is
  // joined, the client's where its datagrams leave.
  server.reach.MulticastInterface = GetParam().interface(pair_->B());
  server.Server(kPort);
  ASSERT_EQ(StartIn(pair_->B(), server), "");
  ASSERT_TRUE(server.endpoint.JoinedGroup());
  EXPECT_EQ(server.endpoint.JoinedGroup()->HostText(), kGroup);

  Program client;
  client.reach.MulticastGroup = kGroup;
  client.reach.MulticastInterface = GetParam().interface(pair_->A());
  client.Client(kPort, "");  // an empty ExtIp becomes the group
  ASSERT_EQ(StartIn(pair_->A(), client), "");
  EXPECT_EQ(client.settings.ExtIp, kGroup);

  client.endpoint.UdpSend("to the group");
  EXPECT_EQ(server.ReceiveOne(), "to the group");
  // Only the host is compared, as the client's port is picked by the system.
  EXPECT_EQ(server.SenderHost(), pair_->A().ipv4);
  server.endpoint.UdpSend("answer");
  EXPECT_EQ(client.ReceiveOne(), "answer");
  // The answer came from the server's own address, yet the peer is still the group, so the next
  // send reaches every member again.
  EXPECT_EQ(client.endpoint.Peer().HostText(), kGroup);
  client.endpoint.UdpSend("again");
  EXPECT_EQ(server.ReceiveOne(), "again");
}

INSTANTIATE_TEST_SUITE_P(
    Table, SegmentMulticast,
    ::testing::Values(
        InterfaceRow{"ByName", [](const VethPair::Side& side) { return side.device; }},
        InterfaceRow{"ByAddress", [](const VethPair::Side& side) { return side.ipv4; }},
        InterfaceRow{"Default", [](const VethPair::Side&) { return std::string(); }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Segment, AnInterfaceIndexNamesTheInterface) {
  Program server;
  server.reach.MulticastGroup = kGroup;
  // Interface indexes are counted per namespace, so the index is asked for inside the server's
  // side. The same name asked for elsewhere could give another number or none.
  server.reach.MulticastInterface = TextIn(pair_->B(), [&] {
    return std::to_string(winsock::if_nametoindex(pair_->B().device.c_str()));
  });
  server.Server(kPort);
  ASSERT_EQ(StartIn(pair_->B(), server), "");
  Program client;
  client.Client(kPort, kGroup);  // no reach settings: a plain send to the group
  ASSERT_EQ(StartIn(pair_->A(), client), "");
  client.endpoint.UdpSend("by index");
  EXPECT_EQ(server.ReceiveOne(), "by index");
}

TEST_F(Segment, ARestartLeavesTheOldGroupAndJoinsTheNew) {
  Program server;
  server.reach.MulticastGroup = kGroup;
  server.Server(kPort);
  ASSERT_EQ(StartIn(pair_->B(), server), "");
  // The cleanup closes the socket, and with it goes the membership. The new group is set after
  // that and joined by the next start.
  server.endpoint.WSACleanup();
  EXPECT_FALSE(server.endpoint.JoinedGroup());
  server.reach.MulticastGroup = "239.1.2.4";
  ASSERT_EQ(StartIn(pair_->B(), server), "");

  Program old;
  old.Client(kPort, kGroup);
  ASSERT_EQ(StartIn(pair_->A(), old), "");
  Program now;
  now.Client(kPort, "239.1.2.4");
  ASSERT_EQ(StartIn(pair_->A(), now), "");
  // The old group's datagram goes out first, so a server still in that group would be expected to
  // receive it before the other.
  old.endpoint.UdpSend("to the old group");
  now.endpoint.UdpSend("to the new group");
  EXPECT_EQ(server.ReceiveOne(), "to the new group");
  // The second receive polls to its limit and finds nothing, which rules out a late arrival from
  // the old group.
  EXPECT_EQ(server.ReceiveOne(), "<nothing>");
}

TEST_F(Segment, AJoinOnTheOtherSidesAddressFailsTheStart) {
  Program server;
  server.reach.MulticastGroup = kGroup;
  // The address is real and belongs to the segment, but to the other side. The join runs in this
  // side's namespace, where no interface has it.
  server.reach.MulticastInterface = pair_->A().ipv4;
  server.Server(kPort);
  EXPECT_EQ(StartIn(pair_->B(), server),
            "UDP Host Socket Failed to Join 239.1.2.3:\rCan't assign requested address.");
}

// ttl and noLoop are what the client is given, with a ttl of 0 meaning none. The last two fields
// tell which of the two members must receive the datagram.
struct TtlRow {
  const char* name;
  std::int32_t ttl;
  bool noLoop;
  bool reachesTheOtherSide;
  bool loopsBack;
};

void PrintTo(const TtlRow& row, std::ostream* out) { *out << row.name; }

class GroupSendOptions : public Segment, public ::testing::WithParamInterface<TtlRow> {};

TEST_P(GroupSendOptions, DecideHowFarTheClientsDatagramsGo) {
  Program remote;
  remote.reach.MulticastGroup = kGroup;
  // Both servers can use the same port because each is started in its own namespace. One stands
  // for a member across the link, the other for a member on the sending host.
  remote.Server(kPort);
  ASSERT_EQ(StartIn(pair_->B(), remote), "");
  Program local;  // a member on the sending host
  local.reach.MulticastGroup = kGroup;
  local.Server(kPort);
  ASSERT_EQ(StartIn(pair_->A(), local), "");

  Program client;
  client.reach.MulticastGroup = kGroup;
  client.reach.MulticastTtl = GetParam().ttl;
  client.reach.MulticastNoLoop = GetParam().noLoop;
  client.Client(kPort, kGroup);
  ASSERT_EQ(StartIn(pair_->A(), client), "");
  client.endpoint.UdpSend("how far");
  // Where nothing is expected, the receive polls to its limit before it reports so.
  EXPECT_EQ(remote.ReceiveOne(), GetParam().reachesTheOtherSide ? "how far" : "<nothing>");
  EXPECT_EQ(local.ReceiveOne(), GetParam().loopsBack ? "how far" : "<nothing>");
}

// A time to live of 1 is enough to cross the link, since no router lies between the sides. Were
// the 0 of the first row passed on as it is, the datagram would not leave the sending host. The
// last row turns off the local copy, so the remote member alone hears it.
INSTANTIATE_TEST_SUITE_P(Table, GroupSendOptions,
                         ::testing::Values(TtlRow{"NoneGivenIsOne", 0, false, true, true},
                                           TtlRow{"Two", 2, false, true, true},
                                           TtlRow{"NoLoop", 1, true, true, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Segment, AnIpv6GroupIsJoinedAndALinkLocalSenderPrintedWithItsZone) {
  Program server;
  server.reach.Ipv6 = true;
  server.reach.MulticastGroup = "ff12::1234";
  // A group beginning with ff12 has link-local scope, so it has a meaning only together with an
  // interface. Each side therefore names its own device.
  server.reach.MulticastInterface = pair_->B().device;
  server.Server(kPort);
  ASSERT_EQ(StartIn(pair_->B(), server), "");
  Program client;
  client.reach.Ipv6 = true;
  client.reach.MulticastGroup = "ff12::1234";
  client.reach.MulticastInterface = pair_->A().device;
  client.Client(kPort, "ff12::1234");
  ASSERT_EQ(StartIn(pair_->A(), client), "");

  client.endpoint.UdpSend("to the v6 group");
  EXPECT_EQ(server.ReceiveOne(), "to the v6 group");
  // The zone is kept as an interface index, and turning it into a name has to happen in the
  // namespace where that index is valid.
  const std::string sender = TextIn(pair_->B(), [&] { return server.SenderText(); });
  // The address is the sender's, but the zone after the percent sign is the receiver's device,
  // because a zone names the local interface through which the address is reached.
  const std::string zoned = "[" + pair_->A().linkLocal + "%" + pair_->B().device + "]:";
  EXPECT_EQ(sender.substr(0, zoned.size()), zoned) << sender;
  // The reply can go out only if the zone was kept with the peer, since a link-local address alone
  // does not say which interface to use.
  server.endpoint.UdpSend("answer");
  EXPECT_EQ(client.ReceiveOne(), "answer");
}

TEST_F(Segment, ADualStackServerJoinsAnIpv4Group) {
  Program server;
  server.reach.Ipv6 = true;
  // An IPv4 group joined on an IPv6 socket: no interface is named, so the system picks one. The
  // client is a plain IPv4 one, so its datagram arrives from a mapped address, and the sender must
  // still be printed dotted.
  server.reach.MulticastGroup = kGroup;
  server.Server(kPort);
  ASSERT_EQ(StartIn(pair_->B(), server), "");
  Program client;
  client.Client(kPort, kGroup);
  ASSERT_EQ(StartIn(pair_->A(), client), "");
  client.endpoint.UdpSend("four to six");
  EXPECT_EQ(server.ReceiveOne(), "four to six");
  EXPECT_EQ(server.SenderHost(), pair_->A().ipv4);
}

}  // namespace
}  // namespace udp
