#pragma once
// One datagram as the log records it: when, which way, between which addresses, how long, and
// what became of it.

#include <cstdint>
#include <string_view>

#include "udp/net_address.h"
#include "udp/udp_endpoint.h"

namespace capture {

// The endpoint reads into a buffer of this many bytes: a datagram of up to this length is
// received whole, a longer one is dropped (Winsock's WSAEMSGSIZE) and the log keeps its first
// bytes and its real length.
inline constexpr std::uint32_t kLargestReceived = udp::kReceiveBufferSize;

enum class Direction : std::uint8_t { kIn, kOut };

enum class RowStatus : std::uint8_t {
  kOk,       // received whole, or sent
  kTooLong,  // received, over kLargestReceived bytes: dropped as the endpoint drops it
  kFailed,   // a send (or a read) that failed with a Winsock code
};

// What the IP header of a received datagram said, where the system told it.
struct ArrivalMarks {
  std::uint8_t ttl = 0;  // the TTL or hop limit; 0 when not told
  bool tosKnown = false;
  std::uint8_t tos = 0;  // the TOS or traffic class byte (DSCP and ECN), when tosKnown
};

// A datagram on its way into the log. The bytes are copied; the view need not outlive Append.
struct NewDatagram {
  std::int64_t timeNs = 0;  // arrival or send time, nanoseconds since 1970 UTC
  Direction direction = Direction::kIn;
  RowStatus status = RowStatus::kOk;
  std::uint16_t code = 0;    // the Winsock code of kFailed (10000 and above), else 0
  std::uint32_t length = 0;  // the real length, even when fewer bytes were kept
  udp::NetAddress peer;      // the sender of a received datagram, the target of a sent one
  udp::NetAddress local;     // this end: the address the datagram came to, or was sent from
  std::string_view bytes;    // what is kept: at most kLargestReceived bytes
  ArrivalMarks marks;        // of a received datagram
};

// A row of the log as callers see it. Its bytes are a view into the log, valid until the log next
// changes. Its addresses are the row's own (the log keeps them packed, not as NetAddress), so
// peer and local stay valid for as long as this row, and a copy points at its own.
struct LoggedDatagram {
  LoggedDatagram() = default;
  LoggedDatagram(const LoggedDatagram& other) { *this = other; }
  LoggedDatagram& operator=(const LoggedDatagram& other) {
    sequence = other.sequence;
    timeNs = other.timeNs;
    direction = other.direction;
    status = other.status;
    code = other.code;
    length = other.length;
    peerAddress = other.peerAddress;
    localAddress = other.localAddress;
    peer = other.peer == &other.peerAddress ? &peerAddress : other.peer;
    local = other.local == &other.localAddress ? &localAddress : other.local;
    bytes = other.bytes;
    marks = other.marks;
    return *this;
  }

  std::uint64_t sequence = 0;  // the row's place in everything the log has seen, from 0
  std::int64_t timeNs = 0;
  Direction direction = Direction::kIn;
  RowStatus status = RowStatus::kOk;
  std::uint16_t code = 0;
  std::uint32_t length = 0;
  const udp::NetAddress* peer = nullptr;
  const udp::NetAddress* local = nullptr;
  std::string_view bytes;
  ArrivalMarks marks;  // of a row received whole; all 0 for the others
  // Where a row of the log keeps its addresses (peer and local point here).
  udp::NetAddress peerAddress;
  udp::NetAddress localAddress;
};

}  // namespace capture
