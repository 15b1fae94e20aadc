/*
 * Turns each request into a single setsockopt or getsockopt call and hands the result back as an
 * Outcome. Integer options find their level and name through one switch, while multicast
 * memberships are first packed into the kernel's request structs, with join and leave sharing the
 * same packing. Nothing is remembered between calls: the state lives in the socket behind the
 * descriptor, which the caller owns.
 */
#include "platform/winsock/posix_options.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace winsock::posix {
namespace {

// errno means something only after a failed call, so it is read at once for a negative result and
// reported as 0 otherwise.
Outcome FromCall(long result) {
  if (result < 0) return {result, errno};
  return {result, 0};
}

struct Level {
  int level;
  int name;
};

Level LevelOf(IntOption option) {
  switch (option) {
    case IntOption::kBroadcast:
      return {SOL_SOCKET, SO_BROADCAST};
    case IntOption::kMulticastTtl:
      return {IPPROTO_IP, IP_MULTICAST_TTL};
    case IntOption::kMulticastLoop:
      return {IPPROTO_IP, IP_MULTICAST_LOOP};
    case IntOption::kMulticastHops6:
      return {IPPROTO_IPV6, IPV6_MULTICAST_HOPS};
    case IntOption::kMulticastLoop6:
      return {IPPROTO_IPV6, IPV6_MULTICAST_LOOP};
    case IntOption::kMulticastInterface6:
      return {IPPROTO_IPV6, IPV6_MULTICAST_IF};
    case IntOption::kV6Only:
      return {IPPROTO_IPV6, IPV6_V6ONLY};
    case IntOption::kTos:
      return {IPPROTO_IP, IP_TOS};
    case IntOption::kTrafficClass6:
      return {IPPROTO_IPV6, IPV6_TCLASS};
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return {SOL_SOCKET, SO_BROADCAST};
}

// ip_mreqn rather than ip_mreq: only it can name the interface by index.
ip_mreqn RequestOf(const Membership4& membership) {
  ip_mreqn request{};
  request.imr_multiaddr.s_addr = membership.group;
  // A nonzero index wins and the address is cleared: index 3 with an address gives imr_ifindex 3
  // and imr_address 0.
  request.imr_address.s_addr = membership.interfaceIndex != 0 ? 0 : membership.interfaceAddress;
  request.imr_ifindex = static_cast<int>(membership.interfaceIndex);
  return request;
}

ipv6_mreq RequestOf(const Membership6& membership) {
  ipv6_mreq request{};
  // Both sides are 16 bytes in network order, so the group is copied without conversion.
  std::memcpy(request.ipv6mr_multiaddr.s6_addr, membership.group.data(), membership.group.size());
  request.ipv6mr_interface = membership.interfaceIndex;
  return request;
}

}  // namespace

Outcome SetIntOption(int fd, IntOption option, int value) {
  const Level at = LevelOf(option);
  return FromCall(::setsockopt(fd, at.level, at.name, &value, sizeof value));
}

Outcome GetIntOption(int fd, IntOption option, int& value) {
  const Level at = LevelOf(option);
  int read = 0;
  socklen_t length = sizeof read;
  const Outcome outcome = FromCall(::getsockopt(fd, at.level, at.name, &read, &length));
  // On failure the caller's value stays as it was.
  if (outcome.error == 0) value = read;
  return outcome;
}

Outcome SetMulticastInterface4(int fd, std::uint32_t address, std::uint32_t index) {
  ip_mreqn request{};
  request.imr_address.s_addr = index != 0 ? 0 : address;
  request.imr_ifindex = static_cast<int>(index);
  return FromCall(::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &request, sizeof request));
}

// The option is set with an ip_mreqn but read as a bare in_addr, so an address comes back and no
// index.
Outcome GetMulticastInterface4(int fd, std::uint32_t& address) {
  in_addr read{};
  socklen_t length = sizeof read;
  const Outcome outcome = FromCall(::getsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &read, &length));
  if (outcome.error == 0) address = read.s_addr;
  return outcome;
}

Outcome JoinGroup4(int fd, const Membership4& membership) {
  const ip_mreqn request = RequestOf(membership);
  return FromCall(::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request));
}

// The kernel finds the membership by group and interface, so pass the ones used to join.
Outcome LeaveGroup4(int fd, const Membership4& membership) {
  const ip_mreqn request = RequestOf(membership);
  return FromCall(::setsockopt(fd, IPPROTO_IP, IP_DROP_MEMBERSHIP, &request, sizeof request));
}

Outcome JoinGroup6(int fd, const Membership6& membership) {
  const ipv6_mreq request = RequestOf(membership);
  return FromCall(::setsockopt(fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof request));
}

Outcome LeaveGroup6(int fd, const Membership6& membership) {
  const ipv6_mreq request = RequestOf(membership);
  return FromCall(::setsockopt(fd, IPPROTO_IPV6, IPV6_LEAVE_GROUP, &request, sizeof request));
}

}  // namespace winsock::posix
