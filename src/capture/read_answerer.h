#pragma once
// What answers datagrams on the capture reader's own thread, as they are read: the echo role
// with capture all. An answer leaves the moment its datagram is read, not at the consumer's next
// Drain, and its row follows its datagram's in the log: the reader sends it and records it in
// the same batch.
//
// The reader calls an answerer only while it is set on it, and it is set only while the reader
// reads nothing (CaptureReader::SetAnswerer): whatever the answerer keeps belongs to the
// reader's thread from then on, and to its owner's again once it is taken off. No lock needed.

#include <cstdint>
#include <span>

#include "capture/raw_address.h"

namespace capture {

// What the reader can tell an answerer of its socket, on the reader's thread.
class ReaderSocket {
 public:
  virtual ~ReaderSocket() = default;
  // The address a datagram to peer leaves from, with the socket's port (see LocalAddressToward).
  virtual RawAddress LocalToward(const RawAddress& peer) = 0;
};

class ReadAnswerer {
 public:
  virtual ~ReadAnswerer() = default;
  // A datagram received whole from `from`, at timeNs (the kernel's receive time, nanoseconds
  // since 1970 UTC), in the order read: true when its bytes go straight back to their sender.
  virtual bool Answer(const RawAddress& from, std::span<const char> bytes, std::int64_t timeNs,
                      ReaderSocket& socket) = 0;
  // The send of an answer: 0 when it went out, else the Winsock code it failed with.
  virtual void Sent(int winsockError) = 0;
};

}  // namespace capture
