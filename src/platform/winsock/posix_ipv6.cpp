#include "platform/winsock/posix_ipv6.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace winsock::posix {
namespace {

// errno is read directly after the call, before another call can change it.
Outcome FromCall(long result) {
  if (result < 0) return {result, errno};
  return {result, 0};
}

sockaddr_in6 ToSockaddr(const Endpoint6& endpoint) {
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  // Port and flow information are copied without swapping bytes, in both directions, so an
  // Endpoint6 holds them just as the socket address does.
  address.sin6_port = endpoint.port;
  address.sin6_flowinfo = endpoint.flowInfo;
  std::memcpy(address.sin6_addr.s6_addr, endpoint.address.data(), endpoint.address.size());
  address.sin6_scope_id = endpoint.scopeId;
  return address;
}

Endpoint6 FromSockaddr(const sockaddr_in6& address) {
  Endpoint6 endpoint;
  std::memcpy(endpoint.address.data(), address.sin6_addr.s6_addr, endpoint.address.size());
  endpoint.port = address.sin6_port;
  endpoint.flowInfo = address.sin6_flowinfo;
  endpoint.scopeId = address.sin6_scope_id;
  return endpoint;
}

// For errors reported through h_errno. LookupHost handles NETDB_INTERNAL itself, since there the
// cause is in errno.
LookupFailure FailureOf(int hostError) {
  switch (hostError) {
    case HOST_NOT_FOUND:
      return LookupFailure::kNotFound;
    case TRY_AGAIN:
      return LookupFailure::kTryAgain;
    case NO_DATA:
      return LookupFailure::kNoData;
    default:
      return LookupFailure::kNoRecovery;
  }
}

}  // namespace

Outcome OpenUdpSocket6() {
  const Outcome opened = FromCall(::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (opened.error != 0) return opened;
  // Linux makes IPv6 sockets dual-stack by default (net.ipv6.bindv6only); Winsock does not.
  const int on = 1;
  const int fd = static_cast<int>(opened.value);
  // Without this a socket bound to "::" would also take the IPv4 side of its port, and an IPv4
  // socket on the same port could fail to bind. It has to be set before the bind.
  const Outcome only = FromCall(::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on));
  if (only.error != 0) {
    ::close(fd);
    // Holds the errno of setsockopt, saved before close could overwrite it.
    return only;
  }
  return opened;
}

Outcome Bind6(int fd, const Endpoint6& local) {
  const sockaddr_in6 address = ToSockaddr(local);
  return FromCall(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

Outcome SendTo6(int fd, const char* data, std::size_t size, const Endpoint6& to) {
  const sockaddr_in6 address = ToSockaddr(to);
  return FromCall(
      ::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

BatchOutcome SendBatchTo6(int fd, const Endpoint6& to,
                          std::span<const std::string_view> datagrams) {
  const sockaddr_in6 address = ToSockaddr(to);
  return SendBatch(fd, &address, sizeof address, datagrams, Segmenting::kTowardLoopback);
}

Outcome ReceiveFrom6(int fd, char* buffer, std::size_t capacity, Endpoint6& from) {
  sockaddr_in6 address{};
  socklen_t length = sizeof address;
  // With MSG_TRUNC the result is the datagram's full length even when the buffer is smaller: 1500
  // bytes arriving in a buffer of 512 give 1500, with 512 of them stored. A caller has to compare
  // the result with capacity before using it as a count of bytes.
  const Outcome outcome = FromCall(
      ::recvfrom(fd, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&address), &length));
  // On failure the caller's endpoint keeps its old value.
  if (outcome.error == 0) from = FromSockaddr(address);
  return outcome;
}

Outcome LocalPort(int fd, std::uint16_t& port) {
  // Room for either family, as the socket may be IPv4 or IPv6. The port comes back in network
  // order and is left alone on failure.
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const Outcome outcome =
      FromCall(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length));
  if (outcome.error != 0) return outcome;
  if (address.ss_family == AF_INET6) {
    port = reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port;
  } else {
    port = reinterpret_cast<const sockaddr_in*>(&address)->sin_port;
  }
  return outcome;
}

FamilyLookup LookupHost(const char* name, Family family) {
  // gethostbyname2_r rather than getaddrinfo, to keep the order the lookup gave.
  constexpr std::size_t kMaxBuffer = std::size_t{1} << 20;
  const int af = family == Family::kIpv6 ? AF_INET6 : AF_INET;
  const std::size_t length = family == Family::kIpv6 ? 16 : 4;
  // The strings and addresses of the entry lie in this buffer, so everything needed is copied out
  // before returning.
  std::vector<char> buffer(1024);
  hostent entry{};
  hostent* found = nullptr;
  int hostError = 0;
  int status = 0;
  // ERANGE means the buffer was too small. It doubles from 1024 bytes up to 1 MiB, and a call that
  // still fails at that size ends the loop and is reported as kNoMemory.
  while ((status = ::gethostbyname2_r(name, af, &entry, buffer.data(), buffer.size(), &found,
                                      &hostError)) == ERANGE &&
         buffer.size() < kMaxBuffer) {
    buffer.resize(buffer.size() * 2);
  }
  FamilyLookup lookup;
  if (status == ERANGE) {
    lookup.failure = LookupFailure::kNoMemory;
    return lookup;
  }
  if (found == nullptr) {
    if (hostError == NETDB_INTERNAL) {
      lookup.failure = LookupFailure::kSystem;
      // The call returns its error number as status; errno serves only when that is 0.
      lookup.systemError = status != 0 ? status : errno;
    } else {
      lookup.failure = FailureOf(hostError);
    }
    return lookup;
  }
  if (found->h_name != nullptr) lookup.canonicalName = found->h_name;
  // The copy below reads length bytes from each address, so an entry of another family or size is
  // passed over and ends as kNoData.
  if (found->h_addrtype == af && static_cast<std::size_t>(found->h_length) == length &&
      found->h_addr_list != nullptr) {
    for (char** address = found->h_addr_list; *address != nullptr; ++address) {
      HostAddress host;
      host.family = family;
      // For IPv4 this writes only the first 4 of the bytes.
      std::memcpy(host.bytes.data(), *address, length);
      lookup.addresses.push_back(host);
    }
  }
  if (lookup.addresses.empty()) lookup.failure = LookupFailure::kNoData;
  return lookup;
}

std::uint32_t InterfaceIndex(const char* name) { return ::if_nametoindex(name); }

std::string InterfaceName(std::uint32_t index) {
  char name[IF_NAMESIZE] = {};
  // An unknown index gives an empty name.
  if (::if_indextoname(index, name) == nullptr) return {};
  return name;
}

// The address is in network order and is compared as it stands. 0 means that no interface has it
// or that the list could not be read.
std::uint32_t InterfaceOfIpv4(std::uint32_t address) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return 0;
  std::uint32_t index = 0;
  // Stops at the first match that yields an index.
  for (const ifaddrs* entry = list; entry != nullptr && index == 0; entry = entry->ifa_next) {
    // getifaddrs lists some interfaces without an address, so the null test has to come before the
    // family is read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr == address) {
      index = ::if_nametoindex(entry->ifa_name);
    }
  }
  ::freeifaddrs(list);
  return index;
}

}  // namespace winsock::posix
