// setsockopt and getsockopt: the options for broadcast, multicast, dual-stack sockets and the TOS
// byte of what is sent, with Winsock's levels, names, value sizes and codes.

#include <cstring>
#include <optional>

#include "platform/winsock/error_map.h"
#include "platform/winsock/posix_options.h"
#include "platform/winsock/winsock.h"

namespace winsock {
namespace {

// Both calls need at least this many bytes for a value of one integer, BOOL as well as DWORD, and
// answer WSAEFAULT for less.
constexpr int kDwordSize = static_cast<int>(sizeof(std::uint32_t));

// The option of one integer behind a level and name; nothing for the others.
std::optional<posix::IntOption> IntOptionOf(int level, int optname) {
  // Level and name are matched together because the numbers repeat across levels: 10 is
  // IP_MULTICAST_TTL under IPPROTO_IP but IPV6_MULTICAST_HOPS under IPPROTO_IPV6.
  if (level == SOL_SOCKET && optname == SO_BROADCAST) return posix::IntOption::kBroadcast;
  if (level == IPPROTO_IP && optname == IP_MULTICAST_TTL) return posix::IntOption::kMulticastTtl;
  if (level == IPPROTO_IP && optname == IP_MULTICAST_LOOP) return posix::IntOption::kMulticastLoop;
  if (level == IPPROTO_IPV6 && optname == IPV6_MULTICAST_HOPS) {
    return posix::IntOption::kMulticastHops6;
  }
  if (level == IPPROTO_IPV6 && optname == IPV6_MULTICAST_LOOP) {
    return posix::IntOption::kMulticastLoop6;
  }
  // The IPv6 interface is a plain index, so it fits here; IP_MULTICAST_IF carries an in_addr
  // record and has its own branch in both calls.
  if (level == IPPROTO_IPV6 && optname == IPV6_MULTICAST_IF) {
    return posix::IntOption::kMulticastInterface6;
  }
  if (level == IPPROTO_IPV6 && optname == IPV6_V6ONLY) return posix::IntOption::kV6Only;
  if (level == IPPROTO_IP && optname == IP_TOS) return posix::IntOption::kTos;
  if (level == IPPROTO_IPV6 && optname == IPV6_TCLASS) return posix::IntOption::kTrafficClass6;
  return std::nullopt;
}

// Options whose value must fit one byte; setsockopt takes 255 and refuses 256.
bool IsCount(posix::IntOption option) {
  return option == posix::IntOption::kMulticastTtl || option == posix::IntOption::kMulticastHops6 ||
         option == posix::IntOption::kTos || option == posix::IntOption::kTrafficClass6;
}

// Defined by exclusion: an option added to IntOptionOf counts as a flag, its value squeezed to 0
// or 1, unless it is also listed in IsCount or excluded here.
bool IsFlag(posix::IntOption option) {
  return !IsCount(option) && option != posix::IntOption::kMulticastInterface6;
}

// Copies the bytes because optval need not be aligned for a 32-bit read. The caller has already
// checked the pointer and the length.
std::uint32_t ReadDword(const char* optval) {
  std::uint32_t value = 0;
  std::memcpy(&value, optval, sizeof value);
  return value;
}

// An interface given as an IPv4 record: an address, or (first byte 0) 0.0.0.n for index n.
struct Interface4 {
  std::uint32_t address = 0;
  std::uint32_t index = 0;
};

Interface4 InterfaceOf(in_addr record) {
  unsigned char bytes[4];
  std::memcpy(bytes, &record.s_addr, sizeof bytes);
  if (bytes[0] != 0) return {record.s_addr, 0};
  return {0, static_cast<std::uint32_t>(bytes[1]) << 16 |
                 static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3]};
}

}  // namespace

// The order of the checks decides the code when several things are wrong: socket, level, family,
// null pointer, then the option's name, length and value. FindSocket has set the last error
// itself, so its failure is returned without Fail.
int Winsock::setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  const auto socket = FindSocket(s);
  if (!socket) return SOCKET_ERROR;
  if (level != SOL_SOCKET && level != IPPROTO_IP && level != IPPROTO_IPV6) return Fail(WSAEINVAL);
  if (level == IPPROTO_IPV6 && socket->family != AF_INET6) return Fail(WSAEINVAL);
  if (optval == nullptr) return Fail(WSAEFAULT);
  posix::Outcome outcome;
  if (const auto option = IntOptionOf(level, optname)) {
    if (optlen < kDwordSize) return Fail(WSAEFAULT);
    const std::uint32_t value = ReadDword(optval);
    // The comparison is unsigned, so a caller's -1 arrives as 4294967295 and is refused too.
    if (IsCount(*option) && value > 255) return Fail(WSAEINVAL);
    // Any nonzero BOOL is passed on as 1; counts and the interface index keep their value.
    const int given = IsFlag(*option) ? (value != 0 ? 1 : 0) : static_cast<int>(value);
    outcome = posix::SetIntOption(socket->fd, *option, given);
  } else if (level == IPPROTO_IP && optname == IP_MULTICAST_IF) {
    if (optlen < static_cast<int>(sizeof(in_addr))) return Fail(WSAEFAULT);
    in_addr record{};
    std::memcpy(&record, optval, sizeof record);
    const Interface4 chosen = InterfaceOf(record);
    outcome = posix::SetMulticastInterface4(socket->fd, chosen.address, chosen.index);
  } else if (level == IPPROTO_IP &&
             (optname == IP_ADD_MEMBERSHIP || optname == IP_DROP_MEMBERSHIP)) {
    if (optlen < static_cast<int>(sizeof(ip_mreq))) return Fail(WSAEFAULT);
    ip_mreq request{};
    std::memcpy(&request, optval, sizeof request);
    const Interface4 on = InterfaceOf(request.imr_interface);
    const posix::Membership4 membership{request.imr_multiaddr.s_addr, on.address, on.index};
    outcome = optname == IP_ADD_MEMBERSHIP ? posix::JoinGroup4(socket->fd, membership)
                                           : posix::LeaveGroup4(socket->fd, membership);
  } else if (level == IPPROTO_IPV6 &&
             (optname == IPV6_ADD_MEMBERSHIP || optname == IPV6_DROP_MEMBERSHIP)) {
    if (optlen < static_cast<int>(sizeof(ipv6_mreq))) return Fail(WSAEFAULT);
    ipv6_mreq request{};
    std::memcpy(&request, optval, sizeof request);
    posix::Membership6 membership;
    std::memcpy(membership.group.data(), request.ipv6mr_multiaddr.s6_addr, membership.group.size());
    membership.interfaceIndex = request.ipv6mr_interface;
    outcome = optname == IPV6_ADD_MEMBERSHIP ? posix::JoinGroup6(socket->fd, membership)
                                             : posix::LeaveGroup6(socket->fd, membership);
  } else {
    return Fail(WSAENOPROTOOPT);
  }
  if (outcome.error != 0) return Fail(WinsockErrorOf(outcome.error));
  return 0;
}

// Membership options can only be set, so asking for one ends in WSAENOPROTOOPT.
int Winsock::getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
  const auto socket = FindSocket(s);
  if (!socket) return SOCKET_ERROR;
  if (level != SOL_SOCKET && level != IPPROTO_IP && level != IPPROTO_IPV6) return Fail(WSAEINVAL);
  if (level == IPPROTO_IPV6 && socket->family != AF_INET6) return Fail(WSAEINVAL);
  if (optval == nullptr || optlen == nullptr) return Fail(WSAEFAULT);
  std::uint32_t value = 0;
  posix::Outcome outcome;
  if (const auto option = IntOptionOf(level, optname)) {
    int read = 0;
    outcome = posix::GetIntOption(socket->fd, *option, read);
    value = IsFlag(*option) ? (read != 0 ? 1u : 0u) : static_cast<std::uint32_t>(read);
  } else if (level == IPPROTO_IP && optname == IP_MULTICAST_IF) {
    // The interface comes back as four bytes, the size of an in_addr, so it shares the copy below
    // with the integer options.
    outcome = posix::GetMulticastInterface4(socket->fd, value);
  } else {
    return Fail(WSAENOPROTOOPT);
  }
  // Tested only once the option is known: an unknown name gives WSAENOPROTOOPT even with a short
  // buffer, while a short buffer takes precedence over a failed read. On every failure optval and
  // *optlen stay as they were.
  if (*optlen < kDwordSize) return Fail(WSAEFAULT);
  if (outcome.error != 0) return Fail(WinsockErrorOf(outcome.error));
  std::memcpy(optval, &value, sizeof value);
  *optlen = kDwordSize;
  return 0;
}

}  // namespace winsock
