#pragma once
// When each datagram a socket sends really leaves: the kernel's software transmit stamps
// (SO_TIMESTAMPING), numbered by the socket itself (OPT_ID: the datagrams sent since the stamps
// were switched on, from 0) and without the datagram's bytes (OPT_TSONLY), read back from the
// socket's error queue in batches. A sender that stamps a batch with one time before its
// sendmmsg learns from them when each of the batch's datagrams went. Plain descriptors only, so
// that no POSIX socket header meets winsock.h.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace packets::native {

struct SendStamp {
  std::uint32_t id = 0;     // the datagram's number on the socket
  std::int64_t wallNs = 0;  // when it left, on the wall clock (the kernel's stamps' clock)
};

// Switches the stamps on for what fd sends from now, numbering from 0; 0, or errno's value
// when the system does not give them.
int EnableSendStamps(int fd);

// Switches them off again.
void DisableSendStamps(int fd);

// Reads the stamps waiting in fd's error queue, without waiting, a batch per system call, and
// hands each to each; the queue's other reports (ICMP answers, when the socket asked for them)
// are read past. The number of stamps read.
std::size_t ReadSendStamps(int fd, const std::function<void(const SendStamp&)>& each);

}  // namespace packets::native
