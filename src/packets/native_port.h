#pragma once
// The POSIX side of a sending: batches with sendmmsg on a socket's descriptor, and the ICMP
// answers the socket's error queue holds (IP_RECVERR, IPV6_RECVERR), such as a closed port's
// "port unreachable". Plain descriptors only, so that no POSIX socket header meets winsock.h.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "packets/datagram_port.h"
#include "platform/winsock/posix_batch.h"

namespace packets::native {

// An address as the POSIX side takes it (an IPv4 one is sent mapped on an IPv6 socket).
struct Destination {
  bool ipv6 = false;
  std::uint16_t port = 0;                // host order
  std::array<std::uint8_t, 16> bytes{};  // network order; IPv4 in the first four
  std::uint32_t scopeId = 0;
};

// One answer from the error queue: what the datagram it answers was sent to, and what came back.
struct ErrorReport {
  Destination to;  // IPv4-mapped destinations as IPv4
  // "port unreachable", "host unreachable", "network unreachable", "time exceeded", ...; the
  // ICMP type and code in numbers for what has no name here.
  std::string reason;
};

// Switches on the error queue of a descriptor (IP_RECVERR, and IPV6_RECVERR on an IPv6 one).
// errno's value, or 0.
int EnableErrorQueue(int fd);

// Reads every report waiting in the queue, without waiting, and hands each to report. Reading
// them also clears the socket's pending error, so the next send does not fail for an answer to
// an earlier one.
void DrainErrorQueue(int fd, const std::function<void(const ErrorReport&)>& report);

// Sends to one destination over a descriptor the caller owns (the socket stays non-blocking).
class SocketPort final : public DatagramPort {
 public:
  // reports, when set, takes what the error queue holds whenever a send finds an answer pending.
  // With kTowardLoopback, runs of one size toward loopback go segmented (posix_batch.h): for a
  // sender that needs no transmit time of each datagram.
  SocketPort(int fd, const Destination& to, std::function<void(const ErrorReport&)> reports = {},
             winsock::posix::Segmenting segmenting = winsock::posix::Segmenting::kNever);
  ~SocketPort() override;

  BatchOutcome SendBatch(std::span<const std::string_view> datagrams) override;
  // The same, appending to messages the number of datagrams each message that went carried (a
  // segmented run, one number among the socket's datagrams, carries several).
  BatchOutcome SendBatch(std::span<const std::string_view> datagrams,
                         std::vector<std::size_t>& messages);
  void WaitForRoom(int timeoutMs) override;

 private:
  BatchOutcome Send(std::span<const std::string_view> datagrams,
                    std::vector<std::size_t>* messages);
  struct Headers;
  int fd_;
  std::function<void(const ErrorReport&)> reports_;
  winsock::posix::Segmenting segmenting_;
  std::unique_ptr<Headers> headers_;
};

}  // namespace packets::native
