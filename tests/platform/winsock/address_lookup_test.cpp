// getaddrinfo: literals of both families (with their zone), this host, names in the order the
// lookup gives them, and Winsock's codes for what it refuses; interface names and indexes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/winsock/address_text.h"
#include "platform/winsock/winsock.h"
#include "support/winsock2_helpers.h"

namespace winsock {
namespace {

using namespace winsock::testing;

// Runs getaddrinfo through a started Winsock and compares flat copies of the result with expected
// lists. Resolve walks the returned chain, checks each node's socket type, protocol and record
// length, copies out what the tests compare and frees the list; the code and the canonical name
// stay in the fixture to be read after the call. Where an answer must be the same on every
// machine, a fault plan supplies the addresses. Refusals are table rows run through the same
// helper, while the stream-socket, not-started and interface tests make their calls directly.
struct Entry {
  int family = 0;
  std::string address;
  u_short port = 0;
  u_long scope = 0;
  bool operator==(const Entry&) const = default;
};

// Lets a failed comparison print entries as readable text.
std::ostream& operator<<(std::ostream& out, const Entry& entry) {
  return out << entry.family << " " << entry.address << " port " << entry.port << " scope "
             << entry.scope;
}

class Lookup : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Start(ws_), 0); }

  // The entries for node and service, or the code in code_.
  std::vector<Entry> Resolve(const char* node, const char* service, int family = AF_UNSPEC,
                             int flags = 0) {
    // Socket type and protocol stay 0 in the hints, yet every node must come back as a UDP
    // datagram entry.
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_flags = flags;
    addrinfo* list = nullptr;
    // Overwritten by each call, so a test has to read code_ before it resolves again.
    code_ = ws_.getaddrinfo(node, service, &hints, &list);
    std::vector<Entry> entries;
    for (const addrinfo* at = list; at != nullptr; at = at->ai_next) {
      EXPECT_EQ(at->ai_socktype, SOCK_DGRAM);
      EXPECT_EQ(at->ai_protocol, IPPROTO_UDP);
      Entry entry;
      entry.family = at->ai_family;
      if (at->ai_family == AF_INET6) {
        EXPECT_EQ(at->ai_addrlen, 28u);
        sockaddr_in6 record{};
        // Copied instead of cast, so the read does not depend on the alignment or declared type of
        // the storage behind ai_addr.
        std::memcpy(&record, at->ai_addr, sizeof record);
        Ipv6Bytes bytes{};
        std::memcpy(bytes.data(), record.sin6_addr.s6_addr, bytes.size());
        entry.address = Ipv6Text(bytes);
        // The record holds the port in network byte order; entries hold it in host order, so that
        // a row can simply say 5000.
        entry.port = ntohs(record.sin6_port);
        // Compared without a byte swap, directly against what if_nametoindex returns.
        entry.scope = record.sin6_scope_id;
      } else {
        EXPECT_EQ(at->ai_addrlen, 16u);
        sockaddr_in record{};
        std::memcpy(&record, at->ai_addr, sizeof record);
        Ipv4Bytes bytes{};
        std::memcpy(bytes.data(), &record.sin_addr.s_addr, bytes.size());
        entry.address = Ipv4Text(bytes);
        entry.port = ntohs(record.sin_port);
      }
      entries.push_back(entry);
    }
    // Looked for on the first node only, and copied here because the text goes with the list on
    // the next line. Without a name, canonical_ keeps its earlier value.
    if (list != nullptr && list->ai_canonname != nullptr) canonical_ = list->ai_canonname;
    ws_.freeaddrinfo(list);
    return entries;
  }

  Winsock ws_;
  // Starts at -1 so that a call never made cannot pass for success, which is 0.
  int code_ = -1;
  std::string canonical_;
};

TEST_F(Lookup, LiteralsOfEitherFamilyNeedNoLookup) {
  EXPECT_EQ(Resolve("192.0.2.7", "5000"), (std::vector<Entry>{{AF_INET, "192.0.2.7", 5000}}));
  EXPECT_EQ(Resolve("2001:db8::7", "5000"), (std::vector<Entry>{{AF_INET6, "2001:db8::7", 5000}}));
  EXPECT_EQ(Resolve("255.255.255.255", nullptr),
            (std::vector<Entry>{{AF_INET, "255.255.255.255", 0}}));
  // The short forms that inet_addr takes.
  EXPECT_EQ(Resolve("127.1", "1"), (std::vector<Entry>{{AF_INET, "127.0.0.1", 1}}));
}

TEST_F(Lookup, AZoneIsAnInterfaceNameOrIndex) {
  // The loopback's index is asked for at run time, not assumed; 0 would mean that there is no such
  // interface.
  const u_long lo = if_nametoindex("lo");
  ASSERT_NE(lo, 0u);
  EXPECT_EQ(Resolve("fe80::1%lo", "7"), (std::vector<Entry>{{AF_INET6, "fe80::1", 7, lo}}));
  // A numeric zone becomes the scope as it stands, so %3 gives 3. A name has to be found first,
  // and an unknown one fails the whole literal.
  EXPECT_EQ(Resolve("fe80::1%3", "7"), (std::vector<Entry>{{AF_INET6, "fe80::1", 7, 3}}));
  EXPECT_TRUE(Resolve("fe80::1%no-such-interface", "7").empty());
  EXPECT_EQ(code_, EAI_NONAME);
}

TEST_F(Lookup, NoNodeIsThisHostIpv6First) {
  EXPECT_EQ(Resolve(nullptr, "5000"),
            (std::vector<Entry>{{AF_INET6, "::1", 5000}, {AF_INET, "127.0.0.1", 5000}}));
  // AI_PASSIVE turns the loopback addresses into the wildcard ones, meant for binding, and IPv6
  // still comes first.
  EXPECT_EQ(Resolve(nullptr, "5000", AF_UNSPEC, AI_PASSIVE),
            (std::vector<Entry>{{AF_INET6, "::", 5000}, {AF_INET, "0.0.0.0", 5000}}));
  EXPECT_EQ(Resolve(nullptr, "5000", AF_INET), (std::vector<Entry>{{AF_INET, "127.0.0.1", 5000}}));
}

TEST_F(Lookup, AddressesKeepTheOrderOfTheLookupPerFamily) {
  FaultPlan plan;
  in6_addr first{};
  in6_addr second{};
  ws_.inet_pton(AF_INET6, "2001:db8::9", &first);
  ws_.inet_pton(AF_INET6, "2001:db8::2", &second);
  plan.hostAddresses6["several.test"] = {first, second};
  plan.hostAddresses["several.test"] = {inet_addr("192.0.2.9"), inet_addr("10.0.0.1")};
  ws_.SetFaults(plan);
  EXPECT_EQ(Resolve("several.test", "80"), (std::vector<Entry>{{AF_INET6, "2001:db8::9", 80},
                                                               {AF_INET6, "2001:db8::2", 80},
                                                               {AF_INET, "192.0.2.9", 80},
                                                               {AF_INET, "10.0.0.1", 80}}));
  EXPECT_EQ(Resolve("several.test", "80", AF_INET),
            (std::vector<Entry>{{AF_INET, "192.0.2.9", 80}, {AF_INET, "10.0.0.1", 80}}));
}

TEST_F(Lookup, LocalhostHasALoopbackAddress) {
  // Limited to IPv4 so that an IPv6 loopback cannot be the first entry.
  const std::vector<Entry> entries = Resolve("localhost", "1", AF_INET);
  ASSERT_EQ(code_, 0);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front().address, "127.0.0.1");
}

TEST_F(Lookup, TheCanonicalNameIsGivenWhenAsked) {
  Resolve("192.0.2.7", nullptr, AF_UNSPEC, AI_CANONNAME);
  EXPECT_EQ(canonical_, "192.0.2.7");
}

struct RefusedRow {
  const char* name;
  const char* node;
  const char* service;
  int family;
  int flags;
  int code;
};

void PrintTo(const RefusedRow& row, std::ostream* out) { *out << row.name; }

// Takes only the parameter interface beside Lookup, because TestWithParam would bring in a second
// ::testing::Test base.
class LookupRefusal : public Lookup, public ::testing::WithParamInterface<RefusedRow> {};

TEST_P(LookupRefusal, GivesTheCodeAndNoList) {
  const RefusedRow& row = GetParam();
  EXPECT_TRUE(Resolve(row.node, row.service, row.family, row.flags).empty());
  EXPECT_EQ(code_, row.code);
  // The code must arrive twice, as the return value and as the last error.
  EXPECT_EQ(ws_.WSAGetLastError(), row.code);
}

// 65536 is one past the largest 16-bit port. A literal of the wrong family is refused with
// EAI_NONAME, not converted to a mapped address, while a family that is neither IPv4 nor IPv6
// gives EAI_FAMILY.
INSTANTIATE_TEST_SUITE_P(
    Table, LookupRefusal,
    ::testing::Values(
        RefusedRow{"NeitherNodeNorService", nullptr, nullptr, AF_UNSPEC, 0, EAI_NONAME},
        RefusedRow{"NameWhereANumberIsAsked", "localhost", nullptr, AF_UNSPEC, AI_NUMERICHOST,
                   EAI_NONAME},
        RefusedRow{"Ipv6LiteralForIpv4", "::1", nullptr, AF_INET, 0, EAI_NONAME},
        RefusedRow{"Ipv4LiteralForIpv6", "127.0.0.1", nullptr, AF_INET6, 0, EAI_NONAME},
        RefusedRow{"ServiceName", "::1", "http", AF_UNSPEC, 0, EAI_SERVICE},
        RefusedRow{"PortTooLarge", "::1", "65536", AF_UNSPEC, 0, EAI_SERVICE},
        RefusedRow{"OtherFamily", "::1", nullptr, 99, 0, EAI_FAMILY},
        RefusedRow{"UnknownFlag", "::1", nullptr, AF_UNSPEC, 0x4000, EAI_BADFLAGS},
        RefusedRow{"CanonicalNameOfNoNode", nullptr, "1", AF_UNSPEC, AI_CANONNAME, EAI_BADFLAGS}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Lookup, AnUnknownNameGivesNoListAndAResolverCode) {
  EXPECT_TRUE(Resolve("no-such-host.invalid", nullptr).empty());
  // Not found, or (on a machine without a resolver to ask) not found yet.
  EXPECT_TRUE(code_ == EAI_NONAME || code_ == EAI_AGAIN || code_ == EAI_FAIL) << code_;
  FaultPlan plan;
  // A planned name with an empty list counts as not found, which pins the code to one value on any
  // machine.
  plan.hostAddresses["planned.test"] = {};
  ws_.SetFaults(plan);
  EXPECT_TRUE(Resolve("planned.test", nullptr).empty());
  EXPECT_EQ(code_, EAI_NONAME);
}

TEST_F(Lookup, OnlyDatagramSocketsAreOffered) {
  // Filled by hand because Resolve has no parameter for the socket type.
  addrinfo hints{};
  hints.ai_socktype = 1;  // SOCK_STREAM
  addrinfo* list = nullptr;
  EXPECT_EQ(ws_.getaddrinfo("::1", nullptr, &hints, &list), EAI_SOCKTYPE);
  EXPECT_EQ(list, nullptr);
}

TEST(LookupNotStarted, IsNotInitialised) {
  Winsock ws;
  addrinfo* list = nullptr;
  EXPECT_EQ(ws.getaddrinfo("::1", nullptr, nullptr, &list), WSANOTINITIALISED);
  EXPECT_EQ(ws.WSAGetLastError(), WSANOTINITIALISED);
}

TEST(Interfaces, NamesAndIndexesGoBothWays) {
  const u_long lo = if_nametoindex("lo");
  ASSERT_NE(lo, 0u);
  char name[IF_NAMESIZE];
  // On success the function returns the caller's own buffer, so this compares pointers; the text
  // is checked next.
  ASSERT_EQ(if_indextoname(lo, name), name);
  EXPECT_STREQ(name, "lo");
  EXPECT_EQ(if_nametoindex("no-such-interface"), 0u);
  EXPECT_EQ(if_indextoname(0xFFFFFF, name), nullptr);
}

TEST(Interfaces, AnInterfaceIsFoundByItsIpv4Address) {
  in_addr loopback{};
  loopback.s_addr = inet_addr("127.0.0.1");
  EXPECT_EQ(InterfaceIndexOf(loopback), if_nametoindex("lo"));
  in_addr nowhere{};
  // An address from a range reserved for documentation, which no interface is expected to hold.
  // The answer is then 0, which is never a valid index.
  nowhere.s_addr = inet_addr("192.0.2.77");
  EXPECT_EQ(InterfaceIndexOf(nowhere), 0u);
}

}  // namespace
}  // namespace winsock
