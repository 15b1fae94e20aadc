#pragma once
// The reach options, the command-line form of the reach settings in EX.dat: --broadcast,
// --join GROUP, --iface IFACE, --ttl N, --no-loop and -6 (--ipv6). Each command takes those that
// mean something to it; none given leaves the IPv4 unicast socket as it always was.

#include <optional>
#include <string>
#include <string_view>

#include "cli/checked.h"
#include "cli/option_parser.h"
#include "platform/winsock/winsock.h"
#include "udp/net_address.h"
#include "udp/reach_settings.h"

namespace cli {

inline constexpr OptionSpec kBroadcastOption{"broadcast", 0, "",
                                             "allow sends to a broadcast address"};
inline constexpr OptionSpec kJoinOption{"join", 'j', "GROUP",
                                        "join this multicast group (IPv4 or IPv6)\non the port"};
inline constexpr OptionSpec kIfaceOption{
    "iface", 0, "IFACE",
    "the interface of the group: a name, an index\nor an IPv4 address (default: the system's)"};
inline constexpr OptionSpec kTtlOption{
    "ttl", 0, "N", "the TTL of datagrams to a group, 0 to 255\n(default 1; 0: this host only)"};
inline constexpr OptionSpec kNoLoopOption{"no-loop", 0, "",
                                          "datagrams to a group are not looped back to\nthis host"};
inline constexpr OptionSpec kIpv6Option{
    "ipv6", '6', "", "one dual-stack socket: IPv6 and IPv4 (an IPv6\nHOST implies it)"};

// The reach options given, over base (EX.dat's for run): a flag given switches its setting on,
// a value given replaces base's. An IPv6 group implies --ipv6. The reason when a value is not
// one ("'x' for --join is no multicast address").
Checked<udp::ReachSettings> ReadReach(const ParsedOptions& parsed, udp::ReachSettings base = {});

// The socket reach for a datagram to target: an IPv6 target needs the dual-stack socket.
udp::ReachSettings ReachToward(udp::ReachSettings reach, const udp::NetAddress& target);

// Whether the group options (--iface, --ttl, --no-loop) can go with target: they can when none
// was given or it is a multicast group; else the reason.
Checked<bool> GroupOptionsFit(const udp::ReachSettings& reach, const udp::NetAddress& target);

// A target of the senders (send, probe, replay, each of probe's many): HOST resolved (with
// --ipv6, of either family) and the port put to it, the group options refused unless it is a
// group. The reason (a usage fault) when either fails, naming HOST, or the target's own name
// when it has one (one of many), which then also leads the group options' refusal to tell which
// target it was. Winsock must be started.
Checked<udp::NetAddress> ResolveTarget(winsock::Winsock& sockets, const std::string& host,
                                       std::uint16_t port, const udp::ReachSettings& reach,
                                       std::optional<std::string_view> name = std::nullopt);

// " (broadcast)", " (group 239.1.2.3, TTL 1)" and the like for the status line of a socket
// that uses reach options toward target; empty when none was given.
std::string ReachNote(const udp::ReachSettings& reach, const udp::NetAddress& target);

}  // namespace cli
