// The reach options read over a base (run's EX.dat settings): flags switch on, values replace,
// an IPv6 group takes the dual-stack socket, --ttl is the TTL itself (0 included).

#include "cli/reach_arguments.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace cli {
namespace {

// Reads argument lists into udp::ReachSettings in two steps: ParseOptions splits them by this
// table, then ReadReach lays the values over a base. The tests compare the outcome with the base,
// with the given values, or with the refusal's text. GroupOptionsFit is checked apart, since it
// needs the host's address as well as the settings.
constexpr std::array kTable{kBroadcastOption, kJoinOption,   kIfaceOption,
                            kTtlOption,       kNoLoopOption, kIpv6Option};

Checked<udp::ReachSettings> Read(std::vector<std::string> arguments, udp::ReachSettings base = {}) {
  const auto parsed = ParseOptions(arguments, kTable);
  // The argument lists here are all well formed for the table, so the refusals the tests expect
  // come from ReadReach, not from the parser.
  EXPECT_TRUE(parsed) << parsed.Text();
  return ReadReach(*parsed, std::move(base));
}

TEST(ReachArguments, NoneGivenLeavesTheBaseAsItIs) {
  udp::ReachSettings base;
  base.MulticastGroup = "239.9.9.9";
  base.MulticastTtl = 0;
  const auto reach = Read({}, base);
  ASSERT_TRUE(reach);
  EXPECT_EQ(*reach, base);
  EXPECT_EQ(reach->EffectiveTtl(), 1) << "EX.dat's 0 still means 1";
  EXPECT_FALSE(Read({})->InUse());
}

TEST(ReachArguments, GivenOnesStandInForTheBases) {
  udp::ReachSettings base;
  base.MulticastGroup = "239.9.9.9";
  base.MulticastInterface = "eth0";
  base.MulticastTtl = 5;
  // Every base value is replaced, the IPv4 group by an IPv6 one. A TTL of 0 in the base counts as
  // 1, but a 0 given by --ttl must stay 0, so the two zeros have to remain distinguishable.
  const auto reach =
      Read({"--broadcast", "-j", "ff12::1", "--iface=1", "--ttl", "0", "--no-loop"}, base);
  ASSERT_TRUE(reach) << reach.Text();
  EXPECT_TRUE(reach->Broadcast);
  EXPECT_EQ(reach->MulticastGroup, "ff12::1");
  EXPECT_TRUE(reach->Ipv6) << "an IPv6 group needs the IPv6 socket";
  EXPECT_EQ(reach->MulticastInterface, "1");  // the loopback's index, there on every host
  EXPECT_EQ(reach->EffectiveTtl(), 0) << "--ttl 0 keeps the datagrams on this host";
  EXPECT_TRUE(reach->MulticastNoLoop);
}

struct Refused {
  std::vector<std::string> arguments;
  std::string reason;
};

TEST(ReachArguments, ValuesThatAreNoneAreRefusedWithTheirReason) {
  // "-1" reaches the TTL check because a value may begin with a dash. Index 99999 is refused with
  // the same reason whether it comes as the group's %scope or through --iface; the rows rely on no
  // interface having that index.
  for (const Refused& row : std::vector<Refused>{
           {{"--join", "10.0.0.1"}, "'10.0.0.1' for --join is no multicast address"},
           {{"--join", "my-group"}, "'my-group' for --join is no multicast address"},
           {{"--ttl", "256"}, "invalid TTL '256' for --ttl (0 to 255)"},
           {{"--ttl", "-1"}, "invalid TTL '-1' for --ttl (0 to 255)"},
           {{"--ttl", "1x"}, "invalid TTL '1x' for --ttl (0 to 255)"},
           {{"--iface="}, "--iface needs an interface"},
           {{"--join", "ff12::1234%99999"}, "no interface with index 99999"},
           {{"--join", "ff12::1", "--iface", "99999"}, "no interface with index 99999"}}) {
    const auto reach = Read(row.arguments);
    ASSERT_FALSE(reach) << row.arguments[0];
    EXPECT_EQ(reach.Text(), row.reason);
  }
}

TEST(ReachArguments, GroupOptionsGoWithAGroupOnly) {
  const auto reach = Read({"--ttl", "3"});
  ASSERT_TRUE(reach);
  EXPECT_TRUE(GroupOptionsFit(*reach, *udp::NetAddress::ParseHost("239.1.2.3")).Ok());
  const Checked<bool> misused = GroupOptionsFit(*reach, *udp::NetAddress::ParseHost("10.0.0.1"));
  EXPECT_FALSE(misused.Ok());
  EXPECT_EQ(misused.Text(),
            "--iface, --ttl and --no-loop are for a HOST that is a multicast group, not 10.0.0.1");
  // --broadcast is not one of the group options, so it fits a plain host.
  EXPECT_TRUE(
      GroupOptionsFit(*Read({"--broadcast"}), *udp::NetAddress::ParseHost("10.0.0.1")).Ok());
}

}  // namespace
}  // namespace cli
