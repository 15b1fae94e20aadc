#pragma once
// What STAMP needs of a socket beyond the Winsock layer, on its POSIX descriptor: each datagram
// read with the kernel's receive time, its TOS or traffic class byte and its TTL or hop limit;
// answers sent with a TOS byte of their own (a reflector answers with the DSCP the probe came
// with); and the socket's own marking of what it sends (a sender's --dscp).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "udp/net_address.h"

namespace cli {

struct DetailedDatagram {
  std::span<const char> bytes;
  udp::NetAddress from;             // an IPv4 sender of a dual-stack socket as its IPv4 address
  std::int64_t wallNs = 0;          // the kernel's receive time, on the wall clock
  std::optional<std::uint8_t> tos;  // the IP TOS / IPv6 traffic class byte
  std::uint8_t ttl = 0;             // the TTL / hop limit it arrived with; 0 when not told
  bool truncated = false;           // longer than the reader's buffer, cut
};

class DetailedSocketIo {
 public:
  // Asks the kernel for the details on fd (both families on a dual-stack socket).
  explicit DetailedSocketIo(int fd);

  // Reads every datagram waiting, without waiting, in batches; each(datagram) for each. The
  // number read; -1 with errno on a read error other than "nothing waiting".
  long ReadWaiting(const std::function<void(const DetailedDatagram&)>& each);

  // Sends bytes to `to` with this TOS byte on this datagram alone; 0, or the errno.
  int SendWithTos(const udp::NetAddress& to, std::span<const char> bytes, std::uint8_t tos);

  // Marks what the socket sends from now with dscp (the TOS byte's upper six bits); 0 or errno.
  int SetDscp(int dscp);

 private:
  int fd_;
  bool ipv6_ = false;
};

}  // namespace cli
