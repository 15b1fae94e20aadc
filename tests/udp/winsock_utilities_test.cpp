// Address texts and the local host's name, over a real Winsock layer.

#include "udp/winsock_utilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/param_name.h"

namespace udp {
namespace {

using winsock::FaultPlan;
using winsock::Winsock;

// Exercises host lookup, address texts and the local host name through a Winsock object whose
// lookup answers a test can plan. Addresses are signed 32-bit values holding four bytes in network
// order, so -1 is both the failure value and 255.255.255.255. The fixture starts Winsock before
// each of its tests; the others create their own object and may leave it unstarted, to show what
// works without the start.
std::int32_t Address(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
  const unsigned char bytes[4] = {a, b, c, d};
  std::int32_t networkOrder = 0;
  // Copying bytes keeps 127 first in memory on any machine. On a little-endian one Address(127, 0,
  // 0, 1) is the number 16777343.
  std::memcpy(&networkOrder, bytes, sizeof networkOrder);
  return networkOrder;
}

// Carries the bits over unchanged, so -1 becomes all ones. The copy reads as many bytes as u_long
// has, so that type must be 32 bits wide.
winsock::u_long Unsigned(std::int32_t address) {
  winsock::u_long value = 0;
  std::memcpy(&value, &address, sizeof value);
  return value;
}

class WinsockUtilities : public ::testing::Test {
 protected:
  void SetUp() override {
    winsock::WSADATA data{};
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on an unstarted
    // layer.
    ASSERT_EQ(ws_.WSAStartup(257, &data), 0);
  }
  // The lookup answers `name` with these addresses; none means the name is not found.
  void PlanHost(const std::string& name, const std::vector<std::int32_t>& addresses) {
    // Indexing creates the entry even when the address list is empty, which is how a name is
    // planned as not found.
    auto& planned = plan_.hostAddresses[name];
    for (const std::int32_t address : addresses) planned.push_back(Unsigned(address));
    // The plan builds up in plan_ and is handed over whole, so hosts planned earlier in a test
    // remain.
    ws_.SetFaults(plan_);
  }
  Winsock ws_;
  FaultPlan plan_;
};

TEST_F(WinsockUtilities, ADottedAddressIsTakenWithoutALookup) {
  PlanHost("127.0.0.1", {Address(10, 0, 0, 1)});
  EXPECT_EQ(HostToIp(ws_, "127.0.0.1"), Address(127, 0, 0, 1));
  EXPECT_EQ(HostToIp(ws_, "192.168.1.20"), Address(192, 168, 1, 20));
}

TEST_F(WinsockUtilities, ANameGivesTheFirstAddressTheLookupLists) {
  // The first address is neither the lowest nor the last, so sorting the list or taking its end
  // would fail.
  PlanHost("several.test", {Address(10, 0, 0, 3), Address(10, 0, 0, 1), Address(10, 0, 0, 2)});
  EXPECT_EQ(HostToIp(ws_, "several.test"), Address(10, 0, 0, 3));
}

TEST_F(WinsockUtilities, LocalhostResolvesToLoopback) {
  EXPECT_EQ(HostToIp(ws_, "localhost"), Address(127, 0, 0, 1));
  EXPECT_EQ(ResolveToText(ws_, "localhost"), "127.0.0.1");
}

TEST_F(WinsockUtilities, AllOnesIsLookedUpAsAName) {
  // inet_addr returns INADDR_NONE for this valid text as it does for an invalid one, so the lookup
  // decides.
  PlanHost("255.255.255.255", {Address(10, 1, 1, 1)});
  EXPECT_EQ(HostToIp(ws_, "255.255.255.255"), Address(10, 1, 1, 1));
}

TEST_F(WinsockUtilities, AllOnesResolvesToItself) {
  // No answer is planned here. Even a failed lookup gives -1, whose four bytes of 255 print as the
  // same text.
  EXPECT_EQ(ResolveToText(ws_, "255.255.255.255"), "255.255.255.255");
}

TEST_F(WinsockUtilities, ANameWithoutAnAddressGivesMinusOne) {
  PlanHost("nowhere.test", {});
  EXPECT_EQ(HostToIp(ws_, "nowhere.test"), -1);
  EXPECT_EQ(HostToIp(ws_, "no-such-host.invalid"), -1);
  EXPECT_EQ(ResolveToText(ws_, "no-such-host.invalid"), "255.255.255.255");
}

// Reading and printing dotted text needs no WSAStartup. Lookups do: the name gives -1 and the
// local host name is empty.
TEST(WinsockUtilitiesNotStarted, OnlyDottedAddressesResolve) {
  Winsock ws;
  EXPECT_EQ(ResolveToText(ws, "10.2.3.4"), "10.2.3.4");
  EXPECT_EQ(HostToIp(ws, "localhost"), -1);
  EXPECT_EQ(LocalHostName(ws), "");
}

struct TextRow {
  std::int32_t address;
  const char* text;
};

void PrintTo(const TextRow& row, std::ostream* out) { *out << row.text; }

class AddressText : public ::testing::TestWithParam<TextRow> {};

TEST_P(AddressText, IsDottedDecimal) {
  Winsock ws;
  EXPECT_EQ(IpToText(ws, GetParam().address), GetParam().text);
}

// Bytes above 127, such as 200 and 192, must print as unsigned, and 0 and -1 cover all bits clear
// and all bits set.
INSTANTIATE_TEST_SUITE_P(Table, AddressText,
                         ::testing::Values(TextRow{Address(127, 0, 0, 1), "127.0.0.1"},
                                           TextRow{0, "0.0.0.0"}, TextRow{-1, "255.255.255.255"},
                                           TextRow{Address(10, 0, 200, 9), "10.0.200.9"},
                                           TextRow{Address(192, 168, 1, 255), "192.168.1.255"}),
                         testing_support::PrintedName());

struct ResolveRow {
  const char* host;
  const char* text;
};

void PrintTo(const ResolveRow& row, std::ostream* out) { *out << '"' << row.host << '"'; }

class Resolve : public ::testing::TestWithParam<ResolveRow> {};

TEST_P(Resolve, GivesTheDottedTextOfTheAddress) {
  Winsock ws;
  winsock::WSADATA data{};
  ASSERT_EQ(ws.WSAStartup(257, &data), 0);
  EXPECT_EQ(ResolveToText(ws, GetParam().host), GetParam().text);
}

// In "127.1" the last part fills the remaining three bytes, giving 127.0.0.1. The last two rows
// share a text, which therefore cannot tell a failed lookup from the real all-ones address.
INSTANTIATE_TEST_SUITE_P(Table, Resolve,
                         ::testing::Values(ResolveRow{"127.0.0.1", "127.0.0.1"},
                                           ResolveRow{"127.1", "127.0.0.1"},
                                           ResolveRow{"0.0.0.0", "0.0.0.0"},
                                           ResolveRow{"localhost", "127.0.0.1"},
                                           ResolveRow{"255.255.255.255", "255.255.255.255"},
                                           ResolveRow{"no-such-host.invalid", "255.255.255.255"}),
                         testing_support::PrintedName());

TEST_F(WinsockUtilities, LocalHostNameIsWhatGethostnameGives) {
  char name[256] = {};
  ASSERT_EQ(ws_.gethostname(name, sizeof name), 0);
  const std::string local = LocalHostName(ws_);
  // Without this check, two empty names would pass as equal.
  EXPECT_FALSE(local.empty());
  EXPECT_EQ(local, name);
}

TEST_F(WinsockUtilities, ThisHostResolvesToADottedAddress) {
  // The start-up's "This IP" line: whatever the machine's name maps to, always a dotted text.
  const std::string text = ResolveToText(ws_, LocalHostName(ws_));
  // A machine's name may have no address, so the failure text is accepted. It needs its own
  // comparison because inet_addr returns INADDR_NONE for it.
  EXPECT_TRUE(winsock::inet_addr(text.c_str()) != winsock::INADDR_NONE || text == "255.255.255.255")
      << text;
}

}  // namespace
}  // namespace udp
