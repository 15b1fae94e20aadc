#pragma once
// Where a sending puts its datagrams: the endpoint's socket (or pellow-cli's) behind a batch
// send, so that the sender's logic runs the same over a real socket and in a test.

#include <cstddef>
#include <span>
#include <string_view>

namespace packets {

struct BatchOutcome {
  std::size_t sent = 0;  // the datagrams sent whole, from the first
  int error = 0;         // 0, or the Winsock code of the datagram after them
};

class DatagramPort {
 public:
  virtual ~DatagramPort() = default;
  // Sends the datagrams in order, as many as go without waiting, in as few system calls as the
  // port can.
  virtual BatchOutcome SendBatch(std::span<const std::string_view> datagrams) = 0;
  // Returns once the send queue may have room again, or after timeoutMs.
  virtual void WaitForRoom(int timeoutMs) = 0;
};

}  // namespace packets
