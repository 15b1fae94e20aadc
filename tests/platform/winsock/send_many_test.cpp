// SendToMany, the batch beyond Winsock: many datagrams to one address in order and whole, from
// IPv4, IPv6 and dual-stack sockets, on loopback (where runs of one size go segmented) and over
// a veth pair of the test's own (where every datagram leaves as a packet of its own); the
// address refused as sendto refuses it, and a batch cut short at the datagram that failed.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/winsock/winsock.h"
#include "support/veth_pair.h"
#include "support/winsock2_helpers.h"

namespace winsock {
namespace {

using namespace winsock::testing;

// Datagrams of these sizes, each of its own letter, so that order and wholeness show.
std::vector<std::string> Datagrams(const std::vector<int>& sizes) {
  std::vector<std::string> made;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    made.emplace_back(static_cast<std::size_t>(sizes[i]), static_cast<char>('a' + i % 26));
  }
  return made;
}

std::vector<std::string_view> Views(const std::vector<std::string>& datagrams) {
  return {datagrams.begin(), datagrams.end()};
}

int SendMany(Winsock& ws, SOCKET s, const std::vector<std::string>& datagrams, const Record& to) {
  const std::vector<std::string_view> views = Views(datagrams);
  return ws.SendToMany(s, views, to.Get(), to.length);
}

// The next datagrams on s must be these, in this order, and then nothing.
void ExpectArrived(Winsock& ws, SOCKET s, const std::vector<std::string>& expected) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Received got = ReceiveWithin(ws, s, 65536);
    ASSERT_EQ(got.result, static_cast<int>(expected[i].size())) << "datagram " << i;
    ASSERT_EQ(got.bytes, expected[i]) << "datagram " << i;
  }
  char spare[16];
  EXPECT_EQ(ws.recvfrom(s, spare, sizeof spare, 0, nullptr, nullptr), SOCKET_ERROR);
}

struct SizesRow {
  const char* name;
  std::vector<int> sizes;
};

struct FamilyRow {
  const char* name;
  int senderFamily;
  bool dualStack;
  const char* receiverAddress;  // bound by the receiver
  const char* sentTo;           // what the sender sends to
};

const SizesRow kSizes[] = {
    // More than one system call's worth, all of one size: segmented runs on loopback.
    {"OneSizeOverTwoCalls", std::vector<int>(100, 16)},
    // Runs broken by a longer one, shorter last pieces, empty datagrams between.
    {"MixedSizes", {10, 10, 10, 5, 10, 0, 0, 3, 1400, 1400, 1399, 2048, 1, 1}},
    {"TheLargest", {65507, 7}},
};

const FamilyRow kFamilies[] = {
    {"Ipv4", AF_INET, false, "127.0.0.1", "127.0.0.1"},
    {"Ipv6", AF_INET6, false, "::1", "::1"},
    {"DualStackToIpv4", AF_INET6, true, "127.0.0.1", "::ffff:127.0.0.1"},
};

Record RecordOf(const char* address, u_short port) {
  const std::string text = address;
  return text.find(':') == std::string::npos ? V4(text, port) : V6(text, port);
}

class Batch : public ::testing::TestWithParam<std::tuple<SizesRow, FamilyRow>> {};

TEST_P(Batch, ArrivesWholeAndInOrder) {
  const SizesRow& sizes = std::get<0>(GetParam());
  const FamilyRow& family = std::get<1>(GetParam());
  Winsock ws;
  ASSERT_EQ(Start(ws), 0);
  const bool receiverV6 = std::string(family.receiverAddress).find(':') != std::string::npos;
  const SOCKET receiver = OpenNonBlocking(ws, receiverV6 ? AF_INET6 : AF_INET);
  const u_short port =
      BindSomewhere(ws, receiver, [&](u_short p) { return RecordOf(family.receiverAddress, p); });
  ASSERT_NE(port, 0);
  const SOCKET sender = OpenNonBlocking(ws, family.senderFamily);
  if (family.dualStack) {
    ASSERT_EQ(SetInt(ws, sender, IPPROTO_IPV6, IPV6_V6ONLY, 0), 0);
  }
  const std::vector<std::string> datagrams = Datagrams(sizes.sizes);
  EXPECT_EQ(SendMany(ws, sender, datagrams, RecordOf(family.sentTo, port)),
            static_cast<int>(datagrams.size()))
      << ws.WSAGetLastError();
  ExpectArrived(ws, receiver, datagrams);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Batch, ::testing::Combine(::testing::ValuesIn(kSizes), ::testing::ValuesIn(kFamilies)),
    [](const auto& row) {
      return std::string(std::get<0>(row.param).name) + std::get<1>(row.param).name;
    });

// --- As sendto refuses -------------------------------------------------------------------------

struct RefusalRow {
  const char* name;
  int family;
  Record to;  // the port 1 stands for the receiver's
  int code;
};

class Refusal : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(Refusal, IsSendtosCodeAndNothingIsSent) {
  const RefusalRow& row = GetParam();
  Winsock ws;
  ASSERT_EQ(Start(ws), 0);
  const bool v6 = row.family == AF_INET6;
  const SOCKET receiver = OpenNonBlocking(ws, row.family);
  const u_short port =
      BindSomewhere(ws, receiver, [&](u_short p) { return RecordOf(v6 ? "::1" : "127.0.0.1", p); });
  ASSERT_NE(port, 0);
  const SOCKET sender = OpenNonBlocking(ws, row.family);
  const std::vector<std::string> datagrams = Datagrams({3, 3, 3});
  EXPECT_EQ(SendMany(ws, sender, datagrams, row.to), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), row.code);
  // Had anything gone out, it would arrive before this marker.
  const Record receiverAddress = RecordOf(v6 ? "::1" : "127.0.0.1", port);
  ASSERT_EQ(SendText(ws, sender, "marker", receiverAddress), 6);
  EXPECT_EQ(ReceiveWithin(ws, receiver).bytes, "marker");
}

Record Shortened(Record record, int length) {
  record.length = length;
  return record;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refusal,
    ::testing::Values(
        RefusalRow{"AnyAddress", AF_INET, V4("0.0.0.0", 9), WSAEADDRNOTAVAIL},
        RefusalRow{"PortZero", AF_INET, V4("127.0.0.1", 0), WSAEADDRNOTAVAIL},
        RefusalRow{"BroadcastWithoutPermission", AF_INET, V4("255.255.255.255", 9), WSAEACCES},
        RefusalRow{"ShortRecord", AF_INET, Shortened(V4("127.0.0.1", 9), 8), WSAEFAULT},
        RefusalRow{"Ipv6ToAnIpv4Socket", AF_INET, V6("::1", 9), WSAEAFNOSUPPORT},
        RefusalRow{"Ipv6AnyAddress", AF_INET6, V6("::", 9), WSAEADDRNOTAVAIL},
        RefusalRow{"Ipv6PortZero", AF_INET6, V6("::1", 0), WSAEADDRNOTAVAIL},
        RefusalRow{"Ipv4ToAnIpv6Socket", AF_INET6, V4("127.0.0.1", 9), WSAEFAULT}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SendToMany, AStaleSocketIsNotASocket) {
  Winsock ws;
  ASSERT_EQ(Start(ws), 0);
  const std::vector<std::string> datagrams = Datagrams({1});
  EXPECT_EQ(SendMany(ws, 12345, datagrams, V4("127.0.0.1", 9)), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSAENOTSOCK);
}

TEST(SendToMany, StopsAtTheDatagramThatFailsAndSaysWhy) {
  Winsock ws;
  ASSERT_EQ(Start(ws), 0);
  const SOCKET receiver = OpenNonBlocking(ws, AF_INET);
  const u_short port = BindSomewhere(ws, receiver, [](u_short p) { return V4("127.0.0.1", p); });
  ASSERT_NE(port, 0);
  const SOCKET sender = OpenNonBlocking(ws, AF_INET);
  // The third is one byte longer than a UDP datagram can be.
  const std::vector<std::string> datagrams = Datagrams({20, 20, 65508, 20});
  EXPECT_EQ(SendMany(ws, sender, datagrams, V4("127.0.0.1", port)), 2);
  EXPECT_EQ(ws.WSAGetLastError(), WSAEMSGSIZE);
  ExpectArrived(ws, receiver, {datagrams[0], datagrams[1]});
}

// --- Over a device ------------------------------------------------------------------------------

// Runs a command and gives what it printed (nothing when it could not run).
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[512];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) out += chunk;
  ::pclose(pipe);
  return out;
}

// The packets a filter rule on the side's output path has seen go to port 5000; -1 when there
// is no such rule.
long FilteredPackets(const testing_support::VethPair::Side& side) {
  const std::string listed =
      Output("ip netns exec " + side.ns + " nft list table inet pellow_batch 2>/dev/null");
  const std::size_t at = listed.find("packets ");
  return at == std::string::npos ? -1 : std::strtol(listed.c_str() + at + 8, nullptr, 10);
}

TEST(SendToMany, OverADeviceEveryDatagramIsAPacketOfItsOwn) {
  // A filter or a queueing discipline on the way counts and drops packets: a run of datagrams
  // sent as one would be counted once and dropped whole there, so off loopback none is.
  std::string whyNot;
  const auto pair = testing_support::VethPair::Make(whyNot);
  if (!pair) GTEST_SKIP() << "No veth pair: " << whyNot;
  const std::string rule =
      "ip netns exec " + pair->A().ns +
      " nft 'add table inet pellow_batch; add chain inet pellow_batch out "
      "{ type filter hook output priority 0; }; add rule inet pellow_batch out udp dport 5000 "
      "counter'";
  ASSERT_EQ(std::system(rule.c_str()), 0) << "nft (scripts/install-deps.sh) is needed";
  Winsock ws;
  ASSERT_EQ(Start(ws), 0);
  SOCKET receiver = INVALID_SOCKET;
  SOCKET sender = INVALID_SOCKET;
  ASSERT_TRUE(pair->In(pair->B(), [&] { receiver = OpenNonBlocking(ws, AF_INET); }));
  ASSERT_TRUE(pair->In(pair->A(), [&] { sender = OpenNonBlocking(ws, AF_INET); }));
  const Record at = V4(pair->B().ipv4, 5000);
  ASSERT_EQ(ws.bind(receiver, at.Get(), at.length), 0);
  const std::vector<std::string> datagrams = Datagrams(std::vector<int>(60, 16));
  ASSERT_EQ(SendMany(ws, sender, datagrams, at), 60) << ws.WSAGetLastError();
  ExpectArrived(ws, receiver, datagrams);
  EXPECT_EQ(FilteredPackets(pair->A()), 60);
}

}  // namespace
}  // namespace winsock
