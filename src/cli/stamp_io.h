#pragma once
// What STAMP needs of a socket beyond the Winsock layer, on its POSIX descriptor: each datagram
// read with the kernel's receive time, its TOS or traffic class byte and its TTL or hop limit;
// answers sent with a TOS byte of their own (a reflector answers with the DSCP the probe came
// with); and the socket's own marking of what it sends (a sender's --dscp).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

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

// A whole datagram of any size.
inline constexpr std::size_t kWholeDatagram = 65536;

class DetailedSocketIo {
 public:
  // Asks the kernel for the details on fd (both families on a dual-stack socket). A datagram of
  // more than largest bytes is read cut, as truncated.
  explicit DetailedSocketIo(int fd, std::size_t largest = kWholeDatagram);

  // Reads every datagram waiting, without waiting, in batches; each(datagram) for each. When
  // set, afterRead runs after each batch is read, before its datagrams are handed out. The
  // number read; -1 with errno on a read error other than "nothing waiting".
  long ReadWaiting(const std::function<void(const DetailedDatagram&)>& each,
                   const std::function<void()>& afterRead = {});

  // Sends bytes to `to` with this TOS byte on this datagram alone; 0, or the errno.
  int SendWithTos(const udp::NetAddress& to, std::span<const char> bytes, std::uint8_t tos);

  // Asks for a receive buffer of bytes, past the system's limit where the process may.
  void AskReceiveBuffer(int bytes);

  // Marks what the socket sends from now with dscp (the TOS byte's upper six bits); 0 or errno.
  int SetDscp(int dscp);

 private:
  int fd_;
  bool ipv6_ = false;
  std::size_t largest_;
  std::vector<char> buffers_;  // a batch's worth, kept across calls: no allocation per batch
};

}  // namespace cli
