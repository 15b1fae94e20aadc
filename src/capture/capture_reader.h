#pragma once
// Capture all: a thread of its own that reads every datagram waiting on the endpoint's socket, in
// batches (recvmmsg), with the kernel's receive time and the address each was sent to, and hands
// them to the GUI's thread a batch at a time. The reader never waits for the GUI: it takes one
// short lock per batch, and if the GUI falls so far behind that more datagrams wait than the
// log keeps, the oldest waiting batches are counted and let go instead of held (they would have
// aged out of the log anyway). Whatever the consumer does, at most kMostWaitingBytes wait: beyond
// that what is read is counted as dropped by the log, not held. A batch a Drain is moving into
// the log still counts until it is in, so a slow Drain does not let a second bound's worth wait.
//
// What counts as received is what the endpoint's one read per tick counts: a datagram of up to
// kLargestReceived (2048) bytes, whole; a longer one is dropped (logged with its real length,
// status too long) and does not change the peer the endpoint answers.
//
// Use, on the GUI's thread: Start once the endpoint's socket is open; SetRunning(true) while the
// poll timer runs (nothing is read otherwise, as nothing is received without the timer); on every
// tick, Drain into the log and show what the TickReport says (Drain also before adding the row
// of a send, so rows stay in the order of their times); destroy the reader before the
// socket is closed or the endpoint starts again (the reader reads through a duplicate
// descriptor, so a socket closed first stays bound until the reader is gone). A consumer that
// polls rather than ticks waits on ReadyDescriptor instead.
//
// An answerer (SetAnswerer: the echo role) answers datagrams on the reader's thread as they are
// read; each answer's row is handed over right after its datagram's.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "capture/datagram_log.h"
#include "capture/read_answerer.h"
#include "platform/winsock/winsock.h"
#include "udp/net_address.h"

namespace capture {

// The receive buffer asked for: 64 MiB (the kernel grants twice that with its bookkeeping)
// holds about 160,000 datagrams of 64 bytes, 0.8 s of a 200,000/s flood, so a reader kept off
// the processors of a busy machine that long loses nothing; the memory is only taken while
// datagrams wait. Without the right to force it (root or CAP_NET_ADMIN) the system's limit,
// net.core.rmem_max, caps it.
inline constexpr int kCaptureReceiveBufferBytes = 64 << 20;

// The memory that may wait between the reader and its consumer (records, bytes and their spare
// room): a consumer stalled for good (its X server stopped, its output a pipe nobody reads)
// costs this much and no more.
inline constexpr std::size_t kMostWaitingBytes = std::size_t{64} << 20;

struct CaptureOptions {
  int receiveBufferBytes = kCaptureReceiveBufferBytes;
  // At most this many datagrams wait for Drain; set it to the log's RowsKept.
  std::size_t backlogLimit = kDefaultRowsKept;
  std::size_t mostWaitingBytes = kMostWaitingBytes;
};

// What one tick shows: the datagrams read since the Drain before.
struct TickReport {
  // Datagrams received whole: what the receive count grows by.
  std::uint64_t received = 0;
  // The newest of them, shown by the tick, and its sender, the peer of the next answer.
  bool hasNewest = false;
  std::string newestBytes;
  udp::NetAddress newestSender;
  // Datagrams over kLargestReceived bytes, dropped.
  std::uint64_t tooLong = 0;
  // Rows let go unlogged because more waited than the log keeps: datagrams (counted in received
  // or tooLong as well) and the answers sent to them; in the log's dropped-from-ring count.
  std::uint64_t unlogged = 0;
  // Rows not handed on at all, as kMostWaitingBytes waited already: datagrams read (counted in
  // received or tooLong as well) and answers sent; in the log's dropped-by-the-log count.
  std::uint64_t droppedByLog = 0;
  // The Winsock code of the last read that failed since the Drain before; 0 when none did.
  int readError = 0;
  // The rows this Drain added to the log, [firstSequence, endSequence): where a consumer of
  // every datagram (an echo, a link test) finds them.
  std::uint64_t firstSequence = 0;
  std::uint64_t endSequence = 0;
};

class CaptureReader {
 public:
  // Starts the reader thread on the endpoint's socket, not reading yet. Nothing, with the Winsock
  // code in error, when the handle names no open socket or the thread's resources cannot be had.
  static std::unique_ptr<CaptureReader> Start(winsock::Winsock& sockets, winsock::SOCKET socket,
                                              const CaptureOptions& options, int& error);
  // Stops the thread; the socket's options are as they were before Start.
  ~CaptureReader();
  CaptureReader(const CaptureReader&) = delete;
  CaptureReader& operator=(const CaptureReader&) = delete;

  // Reads while running. Returns once the thread has taken note: after SetRunning(false) no
  // datagram is read any more, and every one read is there for the next Drain.
  void SetRunning(bool running);
  bool Running() const;

  // Moves the datagrams read since the last call into the log, oldest first, and reports them.
  TickReport Drain(DatagramLog& log);

  void SetBacklogLimit(std::size_t datagrams);

  // What answers the datagrams read from now on; none: nullptr. Returns once the thread has
  // taken note (the reader pauses for it if it reads): the answerer before is no longer called,
  // and this one is called for every datagram received whole read from then on. The rows of the
  // batches read before stay as they were read.
  void SetAnswerer(ReadAnswerer* answerer);

  // The receive buffer the system granted, in its own (doubled) figure.
  int ReceiveBufferBytes() const;

  // The memory waiting for Drain now, or in a Drain's hands (records, bytes and their room).
  std::size_t WaitingBytes() const;

  // A descriptor that polls readable from the moment datagrams wait for Drain until the Drain
  // that takes them: a consumer without a timer of its own (an echo server) waits on it and
  // answers at once. Only this object reads it.
  int ReadyDescriptor() const;

 private:
  struct Shared;
  explicit CaptureReader(std::unique_ptr<Shared> shared);
  std::unique_ptr<Shared> shared_;
};

}  // namespace capture
