#pragma once
// The POSIX side of the capture: batched reads with recvmmsg, each datagram with its real length
// (MSG_TRUNC), its kernel receive time (SO_TIMESTAMPNS) and the address it was sent to
// (IP_PKTINFO), from a descriptor of its own onto the endpoint's socket; and the same details of
// the endpoint's own reads and sends. Plain descriptors only, so that no POSIX socket header
// meets winsock.h.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/capture_batch.h"
#include "capture/raw_address.h"

namespace capture::native {

class BatchReceiver {
 public:
  // Duplicates the endpoint's descriptor, asks for a receive buffer of receiveBufferBytes
  // (forced past the system's limit where the process may, else as large as the limit allows)
  // and switches on the receive time and the destination address. Nothing, with errno's value
  // in error, when the descriptor cannot be duplicated.
  static std::unique_ptr<BatchReceiver> Open(int endpointFd, int receiveBufferBytes, int& error);
  // Puts the socket's options back as they were and closes its own descriptor.
  ~BatchReceiver();
  BatchReceiver(const BatchReceiver&) = delete;
  BatchReceiver& operator=(const BatchReceiver&) = delete;

  // What the system granted: the bytes of queued datagrams (with its bookkeeping) the socket
  // holds before it drops.
  int ReceiveBufferBytes() const { return grantedBytes_; }

  // Returns once a datagram is waiting, Wake was called, or timeoutMs has passed.
  void Wait(int timeoutMs);
  // Ends a Wait early; from any thread.
  void Wake();

  // Reads the datagrams waiting, up to one recvmmsg call's worth, without waiting, and appends
  // them to the batch. The count read, 0 when none was waiting, or -errno.
  long Receive(CaptureBatch& batch);

  // Sends each answer as a datagram of its own from the endpoint's socket, in order, in as few
  // system calls as it can, without waiting; errors[i] is 0 for one that went out, else the
  // errno value it failed with. Refused as the endpoint's own send refuses them: the null
  // address or port (EADDRNOTAVAIL), the broadcast address without the socket's leave (EACCES).
  // At most the datagrams of one Receive at a time.
  struct Answer {
    const char* data = nullptr;
    std::size_t size = 0;
    RawAddress to;
  };
  void SendEach(std::span<const Answer> answers, std::span<int> errors);

  // The address a datagram to peer leaves from (see LocalAddressToward).
  std::optional<RawAddress> LocalToward(const RawAddress& peer) const;

 private:
  struct Buffers;
  BatchReceiver(int fd, int wakeFd);

  int fd_;
  int wakeFd_;
  int grantedBytes_ = 0;
  RawAddress localBase_;  // the bound address and port; the destination address fills it in
  bool ipv6Socket_ = false;
  struct Saved {
    int receiveBuffer = 0;
    int timestamps = 0;
    int packetInfo = 0;
  } saved_;
  std::unique_ptr<Buffers> buffers_;
};

// A descriptor that reads as readable while raised: how the reader's thread tells a consumer
// that waits in poll (pellow-cli) that datagrams are there to drain, without a timer.
class ReadySignal {
 public:
  // Nothing, with errno's value in error, when no descriptor can be had.
  static std::unique_ptr<ReadySignal> Open(int& error);
  ~ReadySignal();
  ReadySignal(const ReadySignal&) = delete;
  ReadySignal& operator=(const ReadySignal&) = delete;

  void Raise();
  void Lower();
  int Descriptor() const { return fd_; }

 private:
  explicit ReadySignal(int fd) : fd_(fd) {}
  int fd_;
};

// The wall clock, nanoseconds since 1970 UTC: the time of rows the kernel stamps no time on.
std::int64_t WallClockNs();

// Switches on the receive time, the destination address, the TTL and the TOS byte of every
// datagram (both families' on a dual-stack socket). False on failure.
bool EnableArrivalDetails(int fd);

struct RawWaiting {
  std::int64_t timeNs = 0;
  std::uint32_t length = 0;
  std::string bytes;
  RawAddress sender;
  RawAddress local;
  ArrivalMarks marks;
};

// The datagram at the head of the queue, left there; nothing when none is waiting or the look
// failed. `empty`, where given, tells the first from the second: true only when the system said
// the queue was empty.
std::optional<RawWaiting> PeekWaiting(int fd, bool* empty = nullptr);

// The socket's count of datagrams the system dropped before they could be read, its receive
// buffer full (SO_MEMINFO's SK_MEMINFO_DROPS, from the socket's creation on); nothing when the
// system does not tell.
std::optional<std::uint64_t> SystemDrops(int fd);

// The addresses of the host's interfaces, port 0; none when they cannot be listed.
std::vector<RawAddress> HostAddresses();

// The address a datagram to peer leaves from (see capture::LocalAddressToward); nothing when
// the socket's own address cannot be had.
std::optional<RawAddress> LocalAddressToward(int fd, const RawAddress& peer);

}  // namespace capture::native
