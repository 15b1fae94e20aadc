#pragma once
// Datagrams read in one go by the capture reader, on their way to the log: compact records and
// their kept bytes end to end. A batch passes from the reader's thread to the GUI's whole, so the
// hand-over costs one lock per batch, not per datagram.

#include <cstdint>
#include <string>
#include <vector>

#include "capture/datagram.h"
#include "capture/raw_address.h"

namespace capture {

// A datagram read, or the answer the reader sent to one (direction out, right after it, its bytes
// the same kept bytes).
struct CapturedDatagram {
  std::int64_t timeNs = 0;
  std::uint32_t length = 0;  // the real length
  std::uint32_t offset = 0;  // of the kept bytes in CaptureBatch::bytes
  std::uint16_t kept = 0;
  std::uint16_t code = 0;  // the Winsock code of an answer that failed
  Direction direction = Direction::kIn;
  RowStatus status = RowStatus::kOk;
  ArrivalMarks marks;
  RawAddress peer;
  RawAddress local;
};

struct CaptureBatch {
  std::vector<CapturedDatagram> datagrams;
  std::string bytes;
  std::uint64_t whole = 0;    // datagrams of up to kLargestReceived bytes: received
  std::uint64_t tooLong = 0;  // longer ones: dropped
  std::uint64_t answers = 0;  // answers sent (or failed), each a record of its own

  void Clear() {
    datagrams.clear();
    bytes.clear();
    whole = 0;
    tooLong = 0;
    answers = 0;
  }
};

}  // namespace capture
