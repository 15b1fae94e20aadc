/*
 * Runs IPv4 datagram sockets and host name lookups on plain integers. Socket calls convert an
 * Endpoint to or from sockaddr_in around one system call and return its result and errno as an
 * Outcome, filling endpoint outputs only on success. Lookups report a LookupFailure instead and
 * copy their results out of a temporary buffer. No state is kept here, and descriptors belong to
 * the caller.
 */
#include "platform/winsock/posix_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace winsock::posix {
namespace {

Outcome FromCall(long result) {
  if (result < 0) return {result, errno};
  return {result, 0};
}

// No byte swapping here: the endpoint already holds network order.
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

LookupFailure FailureOf(int hostError) {
  switch (hostError) {
    case HOST_NOT_FOUND:
      return LookupFailure::kNotFound;
    case TRY_AGAIN:
      return LookupFailure::kTryAgain;
    case NO_DATA:
      return LookupFailure::kNoData;
    // Takes in NO_RECOVERY and any code not listed above.
    default:
      return LookupFailure::kNoRecovery;
  }
}

}  // namespace

// Setting close-on-exec in the socket call itself leaves no moment in which another thread's fork
// and exec could inherit the descriptor.
Outcome OpenUdpSocket() { return FromCall(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)); }

Outcome CloseSocket(int fd) { return FromCall(::close(fd)); }

Outcome SetNonBlocking(int fd, bool nonBlocking) {
  // F_SETFL replaces the whole set of status flags, so the current ones are read first and only
  // O_NONBLOCK changes.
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
  const Outcome outcome =
      FromCall(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length));
  if (outcome.error == 0) local = FromSockaddr(address);
  return outcome;
}

Outcome SendTo(int fd, const char* data, std::size_t size, Endpoint to) {
  const sockaddr_in address = ToSockaddr(to);
  return FromCall(
      ::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

BatchOutcome SendBatchTo(int fd, Endpoint to, std::span<const std::string_view> datagrams) {
  const sockaddr_in address = ToSockaddr(to);
  return SendBatch(fd, &address, sizeof address, datagrams, Segmenting::kTowardLoopback);
}

// With a capacity of 512 and a datagram of 800 bytes, value is 800 while buffer gets 512, so
// callers must compare value with capacity before using it as a length.
Outcome ReceiveFrom(int fd, char* buffer, std::size_t capacity, Endpoint& from) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // MSG_TRUNC makes the call report the datagram's real length, so an oversized one is noticed.
  const Outcome outcome = FromCall(
      ::recvfrom(fd, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&address), &length));
  if (outcome.error == 0) from = FromSockaddr(address);
  return outcome;
}

Outcome HostName(char* buffer, std::size_t capacity) {
  // Without this, capacity - 1 below would wrap round and write outside the buffer.
  if (capacity == 0) return {-1, EINVAL};
  const Outcome outcome = FromCall(::gethostname(buffer, capacity));
  // gethostname may leave a truncated name without its terminator.
  buffer[capacity - 1] = '\0';
  return outcome;
}

Lookup LookupIpv4(const char* name) {
  // gethostbyname_r rather than getaddrinfo: getaddrinfo sorts the addresses by its own
  // preferences, and callers rely on the order the lookup gave.
  constexpr std::size_t kMaxBuffer = std::size_t{1} << 20;
  std::vector<char> buffer(1024);
  hostent entry{};
  hostent* found = nullptr;
  int hostError = 0;
  int status = 0;
  // ERANGE means the buffer was too small. It doubles from 1024 bytes up to 1048576, which gets
  // one last try before the lookup gives up with kNoMemory.
  while ((status = ::gethostbyname_r(name, &entry, buffer.data(), buffer.size(), &found,
                                     &hostError)) == ERANGE &&
         buffer.size() < kMaxBuffer) {
    buffer.resize(buffer.size() * 2);
  }
  Lookup lookup;
  if (status == ERANGE) {
    lookup.failure = LookupFailure::kNoMemory;
    return lookup;
  }
  if (found == nullptr) {
    // A name that is not there comes back with a resolver code; only an internal failure
    // carries an errno value.
    if (hostError == NETDB_INTERNAL) {
      lookup.failure = LookupFailure::kSystem;
      lookup.systemError = status != 0 ? status : errno;
    } else {
      lookup.failure = FailureOf(hostError);
    }
    return lookup;
  }
  // The entry's pointers lead into buffer, which dies on return, so name and addresses are copied.
  if (found->h_name != nullptr) lookup.canonicalName = found->h_name;
  // The length check guards the four-byte copy below.
  if (found->h_addrtype == AF_INET && found->h_length == 4 && found->h_addr_list != nullptr) {
    for (char** address = found->h_addr_list; *address != nullptr; ++address) {
      std::uint32_t value = 0;
      std::memcpy(&value, *address, sizeof value);
      lookup.addresses.push_back(value);
    }
  }
  // An entry without IPv4 addresses counts as a failure, though canonicalName stays filled.
  if (lookup.addresses.empty()) lookup.failure = LookupFailure::kNoData;
  return lookup;
}

}  // namespace winsock::posix
