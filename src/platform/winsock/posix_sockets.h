#pragma once
// The POSIX calls under the Winsock emulation, one function per call, behind plain integers so
// that no POSIX socket header ever meets winsock.h (their macros clash). Addresses and ports are
// in network byte order. A failure carries the errno value; the caller translates it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winsock/posix_batch.h"

namespace winsock::posix {

struct Endpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

// `error` is 0 on success, else the errno value; `value` is the call's result.
struct Outcome {
  long value = 0;
  int error = 0;
};

// A new IPv4 datagram socket (close-on-exec); value is its descriptor.
Outcome OpenUdpSocket();
Outcome CloseSocket(int fd);
Outcome SetNonBlocking(int fd, bool nonBlocking);
Outcome Bind(int fd, Endpoint local);
// The socket's own address; port 0 while the system has not bound it.
Outcome LocalEndpoint(int fd, Endpoint& local);
Outcome SendTo(int fd, const char* data, std::size_t size, Endpoint to);
// SendBatch (posix_batch.h) toward an IPv4 endpoint, segmented toward loopback.
BatchOutcome SendBatchTo(int fd, Endpoint to, std::span<const std::string_view> datagrams);
// Takes the next datagram off the queue whatever its size; value is its full length, of which at
// most `capacity` bytes land in `buffer`.
Outcome ReceiveFrom(int fd, char* buffer, std::size_t capacity, Endpoint& from);
// The host name, always zero-terminated within `capacity`.
Outcome HostName(char* buffer, std::size_t capacity);

enum class LookupFailure { kNone, kNotFound, kTryAgain, kNoRecovery, kNoData, kNoMemory, kSystem };

struct Lookup {
  LookupFailure failure = LookupFailure::kNone;
  int systemError = 0;  // errno, for kSystem
  std::string canonicalName;
  std::vector<std::uint32_t> addresses;  // in the order the lookup gave them
};

// IPv4 addresses of a host name or dotted text.
Lookup LookupIpv4(const char* name);

}  // namespace winsock::posix
