#include "platform/winsock/posix_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace winsock::posix {
namespace {

Outcome FromCall(long result) {
  if (result < 0) return {result, errno};
  return {result, 0};
}

sockaddr_in ToSockaddr(Endpoint endpoint) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = endpoint.port;
  address.sin_addr.s_addr = endpoint.address;
  return address;
}

Endpoint FromSockaddr(const sockaddr_in& address) {
  return {address.sin_addr.s_addr, address.sin_port};
}

LookupFailure FailureOf(int gaiError) {
  switch (gaiError) {
    case EAI_NONAME:
      return LookupFailure::kNotFound;
    case EAI_AGAIN:
      return LookupFailure::kTryAgain;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
      return LookupFailure::kNoData;
    case EAI_MEMORY:
      return LookupFailure::kNoMemory;
    case EAI_SYSTEM:
      return LookupFailure::kSystem;
    default:
      return LookupFailure::kNoRecovery;
  }
}

}  // namespace

Outcome OpenUdpSocket() { return FromCall(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)); }

Outcome CloseSocket(int fd) { return FromCall(::close(fd)); }

Outcome SetNonBlocking(int fd, bool nonBlocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return FromCall(flags);
  return FromCall(::fcntl(fd, F_SETFL, nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)));
}

Outcome Bind(int fd, Endpoint local) {
  const sockaddr_in address = ToSockaddr(local);
  return FromCall(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

Outcome LocalEndpoint(int fd, Endpoint& local) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  const Outcome outcome = FromCall(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length));
  if (outcome.error == 0) local = FromSockaddr(address);
  return outcome;
}

Outcome SendTo(int fd, const char* data, std::size_t size, Endpoint to) {
  const sockaddr_in address = ToSockaddr(to);
  return FromCall(
      ::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

Outcome ReceiveFrom(int fd, char* buffer, std::size_t capacity, Endpoint& from) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // MSG_TRUNC makes the call report the datagram's real length, so an oversized one is noticed.
  const Outcome outcome = FromCall(::recvfrom(fd, buffer, capacity, MSG_TRUNC,
                                              reinterpret_cast<sockaddr*>(&address), &length));
  if (outcome.error == 0) from = FromSockaddr(address);
  return outcome;
}

Outcome HostName(char* buffer, std::size_t capacity) {
  if (capacity == 0) return {-1, EINVAL};
  const Outcome outcome = FromCall(::gethostname(buffer, capacity));
  buffer[capacity - 1] = '\0';
  return outcome;
}

Lookup LookupIpv4(const char* name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* list = nullptr;
  Lookup lookup;
  const int gaiError = ::getaddrinfo(name, nullptr, &hints, &list);
  if (gaiError != 0) {
    lookup.failure = FailureOf(gaiError);
    if (lookup.failure == LookupFailure::kSystem) lookup.systemError = errno;
    return lookup;
  }
  if (list != nullptr && list->ai_canonname != nullptr) lookup.canonicalName = list->ai_canonname;
  // Each address comes once per socket type; keep the first of each, in the resolver's order.
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) continue;
    sockaddr_in address{};
    std::memcpy(&address, entry->ai_addr, sizeof address);
    const std::uint32_t value = address.sin_addr.s_addr;
    if (std::find(lookup.addresses.begin(), lookup.addresses.end(), value) ==
        lookup.addresses.end()) {
      lookup.addresses.push_back(value);
    }
  }
  ::freeaddrinfo(list);
  if (lookup.addresses.empty()) lookup.failure = LookupFailure::kNoData;
  return lookup;
}

}  // namespace winsock::posix
