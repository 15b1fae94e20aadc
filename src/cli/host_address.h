#pragma once
// Addresses named on the command line: HOST as a dotted IPv4 address or a name the resolver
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

// The record of an address and a port (host order), as sendto and bind take it.
winsock::sockaddr_in AddressRecord(winsock::u_long address, winsock::u_short port);

// The address of an IPv4 record, as rows and texts show it.
udp::NetAddress PeerOf(const winsock::sockaddr_in& record);

}  // namespace cli
