#pragma once
// The socket options behind the endpoint's reach settings: joining and leaving the multicast
// group, and what a client's group datagrams carry (TTL, loop, interface). Failures come back as
// Winsock codes for the endpoint to word.

#include <optional>
#include <string>

#include "platform/winsock/winsock.h"
#include "udp/net_address.h"
#include "udp/reach_settings.h"

namespace udp {

// An interface as the multicast options of either family name it.
struct MulticastInterface {
  winsock::in_addr ipv4{};    // an address, 0.0.0.n for index n, or INADDR_ANY for the default
  winsock::u_long index = 0;  // 0 for the default
};

// Whether this host has an interface of that index.
bool InterfaceExists(std::uint32_t index);

// MCASTIF for a group of the given family: empty for the default, digits for an index, a dotted
// IPv4 address, or an interface name. Nothing when it names no interface of this host.
std::optional<MulticastInterface> ResolveInterface(const std::string& text,
                                                   NetAddress::Family groupFamily);

struct Membership {
  NetAddress group;
  MulticastInterface on;
};

struct JoinOutcome {
  std::optional<Membership> membership;  // set on success
  int error = 0;                         // the Winsock code otherwise
};

// Joins the settings' group on the socket: an IPv4 group (on either family of socket, a
// dual-stack one included) or, on an IPv6 socket, an IPv6 group. A group text that is not a
// multicast address is WSAEINVAL, an IPv6 group on an IPv4 socket WSAEAFNOSUPPORT, an interface
// that is not there WSAEADDRNOTAVAIL.
JoinOutcome JoinGroup(winsock::Winsock& ws, winsock::SOCKET s, int socketFamily,
                      const ReachSettings& reach);

// Leaves a group joined before; what it reports does not matter to a stopping endpoint.
void LeaveGroup(winsock::Winsock& ws, winsock::SOCKET s, const Membership& membership);

// Sets what datagrams to `group` carry: the TTL or hop limit, the loop back to this host, and
// the interface when MCASTIF names one. 0, or the Winsock code of the option that failed.
int SetGroupSendOptions(winsock::Winsock& ws, winsock::SOCKET s, const NetAddress& group,
                        const ReachSettings& reach);

// Sets a BOOL option; 0 or the Winsock code.
int SetFlagOption(winsock::Winsock& ws, winsock::SOCKET s, int level, int option, bool on);

}  // namespace udp
