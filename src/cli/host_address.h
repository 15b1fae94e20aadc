#pragma once
// Addresses named on the command line: HOST as an IPv4 or IPv6 address or a name the resolver
// knows, through the Winsock layer as the program resolves names.

#include <string>
#include <string_view>

#include "cli/checked.h"
#include "platform/winsock/winsock.h"
#include "udp/net_address.h"

namespace cli {

// The IPv4 address of host in network byte order, or why there is none ("cannot resolve host
// 'x' for HOST: Host not found."). Winsock must be started.
Checked<winsock::u_long> ResolveHost(winsock::Winsock& sockets, std::string_view host,
                                     std::string_view what);

// HOST of either family: an IPv4 address, an IPv6 one ("::1", "[fe80::1%eth0]"), or a name:
// with ipv6, the first of its addresses as getaddrinfo orders them (IPv6 first), else its
// IPv4 address. The reason when there is none, as ResolveHost words it. Winsock must be started.
Checked<udp::NetAddress> ResolveAddress(winsock::Winsock& sockets, std::string_view host,
                                        std::string_view what, bool ipv6);

}  // namespace cli
