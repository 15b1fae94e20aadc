#pragma once
// Many datagrams to one address in as few system calls as the system allows, in the manner of
// posix_sockets.h: plain integers and bytes, errno values in the outcome. sendmmsg carries up to
// 64 messages a call. Where the caller allows it, toward a loopback address a run of datagrams of
// one size goes as one message that the system cuts into datagrams itself (UDP segmentation,
// UDP_SEGMENT), which costs it a fifth of separate sends. Never toward any other address: on a
// device's path a queueing discipline or a filter would see such a run as one packet, and drop or
// count it whole. A run has one transmit time (SO_TIMESTAMPING) and one number among the socket's
// datagrams: a caller that needs each datagram's takes the messages' sizes (below) and gives a
// run's datagrams its one time, which toward loopback is theirs, as they leave as one.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace winsock::posix {

struct BatchOutcome {
  std::size_t sent = 0;  // the datagrams sent whole, from the first
  int error = 0;         // 0, or the errno value the datagram after them failed with
};

enum class Segmenting { kNever, kTowardLoopback };

// Sends the datagrams in order to the POSIX socket address of addressLength bytes (sockaddr_in or
// sockaddr_in6), as many as go; a socket that is non-blocking (or MSG_DONTWAIT) never waits.
// Where the system refuses a segmented run (an old kernel, a route that needs fragments) the
// same datagrams go again one message each, so the outcome is what separate sends would give.
// messages, when given, is appended the number of datagrams each message that went carried, in
// order (1 for each datagram sent on its own).
BatchOutcome SendBatch(int fd, const void* address, std::uint32_t addressLength,
                       std::span<const std::string_view> datagrams, Segmenting segmenting,
                       std::vector<std::size_t>* messages = nullptr);

// The datagrams one system call carries at most.
inline constexpr std::size_t kMostPerCall = 64;

}  // namespace winsock::posix
