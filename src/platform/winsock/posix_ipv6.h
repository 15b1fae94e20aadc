#pragma once
// The POSIX calls under the emulation's IPv6 and dual-stack sockets, address lookups by family
// and interface names, in the manner of posix_sockets.h: one function per call, plain integers
// and byte arrays, errno values in the outcome.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/winsock/posix_sockets.h"

namespace winsock::posix {

struct Endpoint6 {
  std::array<unsigned char, 16> address{};
  std::uint16_t port = 0;  // network byte order
  std::uint32_t flowInfo = 0;
  std::uint32_t scopeId = 0;
};

// A new IPv6 datagram socket (close-on-exec) that, as in Winsock, takes IPv6 traffic only until
// IPV6_V6ONLY is switched off; value is its descriptor.
Outcome OpenUdpSocket6();
Outcome Bind6(int fd, const Endpoint6& local);
Outcome SendTo6(int fd, const char* data, std::size_t size, const Endpoint6& to);
BatchOutcome SendBatchTo6(int fd, const Endpoint6& to, std::span<const std::string_view> datagrams);
// As ReceiveFrom: value is the datagram's full length.
Outcome ReceiveFrom6(int fd, char* buffer, std::size_t capacity, Endpoint6& from);
// The socket's local port in network byte order, whatever its family; 0 while unbound.
Outcome LocalPort(int fd, std::uint16_t& port);

enum class Family { kIpv4, kIpv6 };

struct HostAddress {
  Family family = Family::kIpv4;
  std::array<unsigned char, 16> bytes{};  // the first 4 for IPv4
};

struct FamilyLookup {
  LookupFailure failure = LookupFailure::kNone;
  int systemError = 0;  // errno, for kSystem
  std::string canonicalName;
  std::vector<HostAddress> addresses;  // in the order the lookup gave them
};

// The addresses of one family that a host name has, in the resolver's order (getaddrinfo would
// sort them by its own preferences).
FamilyLookup LookupHost(const char* name, Family family);

// 0 when there is no such interface.
std::uint32_t InterfaceIndex(const char* name);
// The empty text when there is no such interface.
std::string InterfaceName(std::uint32_t index);
// The index of the interface holding this IPv4 address (network byte order); 0 when none does.
std::uint32_t InterfaceOfIpv4(std::uint32_t address);

}  // namespace winsock::posix
