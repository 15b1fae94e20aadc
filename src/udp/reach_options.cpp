#include "udp/reach_options.h"

#include <cstring>
#include <string>

namespace udp {
namespace {

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Index 300 is 0x00012C and becomes 0.0.1.44. Bits above the lowest 24 would be dropped, so
// ResolveInterface refuses larger indexes before calling this.
winsock::in_addr IndexRecord(winsock::u_long index) {
  // Winsock's way of naming an interface by index where an address is expected: 0.0.0.n.
  const unsigned char bytes[4] = {0, static_cast<unsigned char>(index >> 16),
                                  static_cast<unsigned char>(index >> 8),
                                  static_cast<unsigned char>(index)};
  winsock::in_addr record{};
  std::memcpy(&record.s_addr, bytes, sizeof bytes);
  return record;
}

int SetDword(winsock::Winsock& ws, winsock::SOCKET s, int level, int option, std::uint32_t value) {
  if (ws.setsockopt(s, level, option, reinterpret_cast<const char*>(&value), sizeof value) != 0) {
    // The error is fetched at once, before another Winsock call can replace it.
    return ws.WSAGetLastError();
  }
  return 0;
}

// Serves joining and leaving alike, by the option passed in. The group must be IPv4 or mapped, as
// the optional is dereferenced without a test; both callers check that first.
int Membership4(winsock::Winsock& ws, winsock::SOCKET s, int option, const Membership& m) {
  winsock::ip_mreq request{};
  request.imr_multiaddr.s_addr = *m.group.Ipv4Address();
  request.imr_interface = m.on.ipv4;
  if (ws.setsockopt(s, winsock::IPPROTO_IP, option, reinterpret_cast<const char*>(&request),
                    sizeof request) != 0) {
    return ws.WSAGetLastError();
  }
  return 0;
}

int Membership6(winsock::Winsock& ws, winsock::SOCKET s, int option, const Membership& m) {
  winsock::ipv6_mreq request{};
  winsock::sockaddr_storage record{};
  // Only groups without an IPv4 address get here, so ToRecord writes an IPv6 record and the copy
  // into v6 below is valid.
  m.group.ToRecord(record);
  winsock::sockaddr_in6 v6{};
  std::memcpy(&v6, &record, sizeof v6);
  request.ipv6mr_multiaddr = v6.sin6_addr;
  request.ipv6mr_interface = m.on.index;
  if (ws.setsockopt(s, winsock::IPPROTO_IPV6, option, reinterpret_cast<const char*>(&request),
                    sizeof request) != 0) {
    return ws.WSAGetLastError();
  }
  return 0;
}

}  // namespace

bool InterfaceExists(std::uint32_t index) {
  char name[winsock::IF_NAMESIZE];
  return winsock::if_indextoname(index, name) != nullptr;
}

std::optional<MulticastInterface> ResolveInterface(const std::string& text,
                                                   NetAddress::Family groupFamily) {
  MulticastInterface chosen;
  if (text.empty()) return chosen;
  const bool ipv4Group = groupFamily == NetAddress::Family::kIpv4;
  if (AllDigits(text)) {
    if (text.size() > 8) return std::nullopt;
    const auto index = static_cast<winsock::u_long>(std::stoul(text));
    // 0.0.0.n holds an index of 24 bits only; an index no interface has names nothing.
    if (index == 0 || index > 0xFFFFFF || !InterfaceExists(index)) return std::nullopt;
    chosen.index = index;
    chosen.ipv4 = IndexRecord(index);
    return chosen;
  }
  if (const auto address = winsock::ParseIpv4Text(text)) {
    winsock::in_addr record{};
    std::memcpy(&record.s_addr, address->data(), address->size());
    chosen.ipv4 = record;
    chosen.index = winsock::InterfaceIndexOf(record);
    // An IPv4 group takes the address as it is; an IPv6 group needs the interface behind it.
    if (!ipv4Group && chosen.index == 0) return std::nullopt;
    return chosen;
  }
  const winsock::u_long index = winsock::if_nametoindex(text.c_str());
  if (index == 0 || index > 0xFFFFFF) return std::nullopt;
  chosen.index = index;
  chosen.ipv4 = IndexRecord(index);
  return chosen;
}

JoinOutcome JoinGroup(winsock::Winsock& ws, winsock::SOCKET s, int socketFamily,
                      const ReachSettings& reach) {
  const auto group = NetAddress::ParseHost(reach.MulticastGroup);
  if (!group || !group->IsMulticast()) return {std::nullopt, winsock::WSAEINVAL};
  const bool ipv4Group = group->Ipv4Address().has_value();
  if (!ipv4Group && socketFamily != winsock::AF_INET6) {
    return {std::nullopt, winsock::WSAEAFNOSUPPORT};
  }
  const NetAddress::Family family =
      ipv4Group ? NetAddress::Family::kIpv4 : NetAddress::Family::kIpv6;
  // A group's zone ("ff12::1234%2") is the interface to join it on, unless one is given.
  const std::string interfaceText = reach.MulticastInterface.empty() && group->ScopeId() != 0
                                        ? std::to_string(group->ScopeId())
                                        : reach.MulticastInterface;
  const auto on = ResolveInterface(interfaceText, family);
  if (!on) return {std::nullopt, winsock::WSAEADDRNOTAVAIL};
  const Membership membership{*group, *on};
  const int error = ipv4Group ? Membership4(ws, s, winsock::IP_ADD_MEMBERSHIP, membership)
                              : Membership6(ws, s, winsock::IPV6_JOIN_GROUP, membership);
  if (error != 0) return {std::nullopt, error};
  return {membership, 0};
}

void LeaveGroup(winsock::Winsock& ws, winsock::SOCKET s, const Membership& membership) {
  if (membership.group.Ipv4Address()) {
    Membership4(ws, s, winsock::IP_DROP_MEMBERSHIP, membership);
  } else {
    Membership6(ws, s, winsock::IPV6_LEAVE_GROUP, membership);
  }
}

// The options are set one after another and the first error ends the run, so those set before it
// stay in force on the socket.
int SetGroupSendOptions(winsock::Winsock& ws, winsock::SOCKET s, const NetAddress& group,
                        const ReachSettings& reach) {
  const bool ipv4Group = group.Ipv4Address().has_value();
  const auto ttl = static_cast<std::uint32_t>(reach.EffectiveTtl());
  const int level = ipv4Group ? winsock::IPPROTO_IP : winsock::IPPROTO_IPV6;
  const int ttlOption = ipv4Group ? winsock::IP_MULTICAST_TTL : winsock::IPV6_MULTICAST_HOPS;
  const int loopOption = ipv4Group ? winsock::IP_MULTICAST_LOOP : winsock::IPV6_MULTICAST_LOOP;
  if (const int error = SetDword(ws, s, level, ttlOption, ttl); error != 0) return error;
  // The setting says "no loop" while the option says "loop", hence the negation: a set flag writes
  // 0.
  if (const int error = SetFlagOption(ws, s, level, loopOption, !reach.MulticastNoLoop);
      error != 0) {
    return error;
  }
  // With no interface named, the socket's sending interface is left as it is.
  if (reach.MulticastInterface.empty()) return 0;
  const auto on = ResolveInterface(
      reach.MulticastInterface, ipv4Group ? NetAddress::Family::kIpv4 : NetAddress::Family::kIpv6);
  if (!on) return winsock::WSAEADDRNOTAVAIL;
  if (ipv4Group) {
    // The IPv4 option takes an address record, which may hold an index in the 0.0.0.n form; the
    // IPv6 option below takes the plain index.
    if (ws.setsockopt(s, winsock::IPPROTO_IP, winsock::IP_MULTICAST_IF,
                      reinterpret_cast<const char*>(&on->ipv4), sizeof on->ipv4) != 0) {
      return ws.WSAGetLastError();
    }
    return 0;
  }
  return SetDword(ws, s, winsock::IPPROTO_IPV6, winsock::IPV6_MULTICAST_IF, on->index);
}

// Winsock flags are passed as four-byte values, so the bool is widened to 1 or 0 before its
// address is taken.
int SetFlagOption(winsock::Winsock& ws, winsock::SOCKET s, int level, int option, bool on) {
  return SetDword(ws, s, level, option, on ? 1u : 0u);
}

}  // namespace udp
