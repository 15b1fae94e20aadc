#pragma once
// The Winsock 2 names Pellow uses beyond Windows Sockets 1.1: the IPv6 family and its address
// records, the socket option levels and names for broadcast, multicast and dual-stack sockets, the
// membership records, and addrinfo. Values are Winsock's (AF_INET6 is 23, not Linux's 10); the
// emulation translates them. Included by winsock.h once the Winsock 1.1 records it builds on
// (in_addr, sockaddr) are declared; include winsock.h, not this header.

#include <cstddef>
#include <cstdint>

namespace winsock {

inline constexpr int AF_UNSPEC = 0;
inline constexpr int AF_INET6 = 23;

inline constexpr int IPPROTO_IP = 0;
inline constexpr int IPPROTO_UDP = 17;
inline constexpr int IPPROTO_IPV6 = 41;

// setsockopt and getsockopt: levels and option names.
inline constexpr int SOL_SOCKET = 0xFFFF;
inline constexpr int SO_BROADCAST = 0x0020;  // BOOL: sends to a broadcast address allowed

inline constexpr int IP_TOS = 3;             // DWORD, 0 to 255: the TOS byte of what is sent
inline constexpr int IP_MULTICAST_IF = 9;    // in_addr: an address, or 0.0.0.n for index n
inline constexpr int IP_MULTICAST_TTL = 10;  // DWORD, 0 to 255
// BOOL. It acts on this socket's sends, as on Linux: whether they loop back to the host's
// members. (Winsock applies it to a receiving socket instead; the emulation cannot tell a looped
// datagram from a peer's on the receive side.)
inline constexpr int IP_MULTICAST_LOOP = 11;
inline constexpr int IP_ADD_MEMBERSHIP = 12;   // ip_mreq
inline constexpr int IP_DROP_MEMBERSHIP = 13;  // ip_mreq

inline constexpr int IPV6_MULTICAST_IF = 9;  // DWORD interface index; 0 the default
// DWORD, 0 to 255. Unlike IPv4's TTL 0, a hop limit of 0 does not keep datagrams on the host:
// receivers on the link take them.
inline constexpr int IPV6_MULTICAST_HOPS = 10;
inline constexpr int IPV6_MULTICAST_LOOP = 11;  // BOOL
inline constexpr int IPV6_ADD_MEMBERSHIP = 12;  // ipv6_mreq
inline constexpr int IPV6_JOIN_GROUP = IPV6_ADD_MEMBERSHIP;
inline constexpr int IPV6_DROP_MEMBERSHIP = 13;  // ipv6_mreq
inline constexpr int IPV6_LEAVE_GROUP = IPV6_DROP_MEMBERSHIP;
inline constexpr int IPV6_TCLASS = 39;  // DWORD, 0 to 255: the traffic class of what is sent
inline constexpr int IPV6_V6ONLY = 27;  // BOOL; on for a new socket, off makes it dual-stack

// Text sizes that inet_ntop needs, the terminating zero included.
inline constexpr std::size_t INET_ADDRSTRLEN = 22;
inline constexpr std::size_t INET6_ADDRSTRLEN = 65;
// Longest interface name if_indextoname writes, its zero included.
inline constexpr std::size_t IF_NAMESIZE = 257;

// addrinfo flags.
inline constexpr int AI_PASSIVE = 0x01;      // no node: the any address rather than loopback
inline constexpr int AI_CANONNAME = 0x02;    // the first entry carries the canonical name
inline constexpr int AI_NUMERICHOST = 0x04;  // the node is a literal; no name lookup

// Codes beyond Winsock 1.1's that the Winsock 2 calls report.
inline constexpr int WSA_NOT_ENOUGH_MEMORY = 8;
inline constexpr int WSA_INVALID_PARAMETER = 87;
inline constexpr int WSATYPE_NOT_FOUND = 10109;

// getaddrinfo's results are Winsock codes.
inline constexpr int EAI_AGAIN = 11002;     // WSATRY_AGAIN
inline constexpr int EAI_BADFLAGS = 10022;  // WSAEINVAL
inline constexpr int EAI_FAIL = 11003;      // WSANO_RECOVERY
inline constexpr int EAI_FAMILY = 10047;    // WSAEAFNOSUPPORT
inline constexpr int EAI_MEMORY = WSA_NOT_ENOUGH_MEMORY;
inline constexpr int EAI_NONAME = 11001;  // WSAHOST_NOT_FOUND
inline constexpr int EAI_NODATA = EAI_NONAME;
inline constexpr int EAI_SERVICE = WSATYPE_NOT_FOUND;
inline constexpr int EAI_SOCKTYPE = 10044;  // WSAESOCKTNOSUPPORT

struct in6_addr {
  unsigned char s6_addr[16];  // network byte order
};

// 28 bytes, as passed to bind, sendto and recvfrom on an AF_INET6 socket.
struct sockaddr_in6 {
  std::uint16_t sin6_family;
  std::uint16_t sin6_port;  // network byte order
  std::uint32_t sin6_flowinfo;
  in6_addr sin6_addr;
  std::uint32_t sin6_scope_id;  // interface index of a link-local address; 0 when none
};
static_assert(sizeof(sockaddr_in6) == 28);
using SOCKADDR_IN6 = sockaddr_in6;

// Room for a record of either family.
struct sockaddr_storage {
  std::uint16_t ss_family;
  char ss_pad1[6];
  std::int64_t ss_align;
  char ss_pad2[112];
};
static_assert(sizeof(sockaddr_storage) == 128);

struct ip_mreq {
  in_addr imr_multiaddr;  // the group
  in_addr imr_interface;  // an interface address, 0.0.0.n for index n, or INADDR_ANY
};

struct ipv6_mreq {
  in6_addr ipv6mr_multiaddr;       // the group
  std::uint32_t ipv6mr_interface;  // interface index; 0 lets the system choose
};

struct addrinfo {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  std::size_t ai_addrlen;
  char* ai_canonname;
  sockaddr* ai_addr;
  addrinfo* ai_next;
};
using ADDRINFOA = addrinfo;

}  // namespace winsock
