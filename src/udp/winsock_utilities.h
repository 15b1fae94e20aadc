#pragma once
// Address texts and the local host's name over the Winsock layer. None of these report failure;
// each has a fixed fallback result.

#include <cstdint>
#include <string>

#include "platform/winsock/winsock.h"

namespace udp {

// The IPv4 address of a dotted-decimal address or a host name, in network byte order: the dotted
// form when `inet_addr` takes it, else the first address the name lookup lists; -1 (INADDR_NONE)
// when neither gives one. "255.255.255.255" is INADDR_NONE to `inet_addr` and so is looked up.
std::int32_t HostToIp(winsock::Winsock& ws, const std::string& host);

// The first address of a lookup's host entry, as HostToIp takes it; -1 (INADDR_NONE) for no
// entry or one without an address.
std::int32_t FirstAddress(const winsock::hostent* entry);

// The dotted-decimal text of an address in network byte order; "255.255.255.255" when there is
// none.
std::string IpToText(winsock::Winsock& ws, std::int32_t address);

// The dotted-decimal text of a host's address: IpToText(HostToIp(host)), so "255.255.255.255"
// for a name that does not resolve.
std::string ResolveToText(winsock::Winsock& ws, const std::string& host);

// The local host's name, or the empty text when Winsock cannot give it.
std::string LocalHostName(winsock::Winsock& ws);

}  // namespace udp
