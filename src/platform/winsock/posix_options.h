#pragma once
// The POSIX socket options under the emulation's setsockopt and getsockopt, one function per
// kind of option, in the manner of posix_sockets.h. Addresses are in network byte order.

#include <array>
#include <cstdint>

#include "platform/winsock/posix_sockets.h"

namespace winsock::posix {

// The options that carry one integer (a flag or a count).
enum class IntOption {
  kBroadcast,            // SO_BROADCAST
  kMulticastTtl,         // IP_MULTICAST_TTL
  kMulticastLoop,        // IP_MULTICAST_LOOP
  kMulticastHops6,       // IPV6_MULTICAST_HOPS
  kMulticastLoop6,       // IPV6_MULTICAST_LOOP
  kMulticastInterface6,  // IPV6_MULTICAST_IF: an interface index
  kV6Only,               // IPV6_V6ONLY
  kTos,                  // IP_TOS: the TOS byte (DSCP and ECN) of what is sent to IPv4 peers
  kTrafficClass6,        // IPV6_TCLASS: the same for IPv6 peers
};

Outcome SetIntOption(int fd, IntOption option, int value);
Outcome GetIntOption(int fd, IntOption option, int& value);

// The interface IPv4 multicast goes out of: by index when `index` is not 0, else by the
// interface's address (INADDR_ANY: the system's choice).
Outcome SetMulticastInterface4(int fd, std::uint32_t address, std::uint32_t index);
Outcome GetMulticastInterface4(int fd, std::uint32_t& address);

struct Membership4 {
  std::uint32_t group = 0;
  std::uint32_t interfaceAddress = 0;  // used when interfaceIndex is 0; INADDR_ANY: any
  std::uint32_t interfaceIndex = 0;
};

Outcome JoinGroup4(int fd, const Membership4& membership);
Outcome LeaveGroup4(int fd, const Membership4& membership);

struct Membership6 {
  std::array<unsigned char, 16> group{};
  std::uint32_t interfaceIndex = 0;  // 0: the system's choice
};

Outcome JoinGroup6(int fd, const Membership6& membership);
Outcome LeaveGroup6(int fd, const Membership6& membership);

}  // namespace winsock::posix
