#include "capture/datagram_log.h"

#include <algorithm>

namespace capture {
namespace {

std::size_t WithinRange(std::size_t rowsKept) {
  return std::clamp(rowsKept, kFewestRowsKept, kMostRowsKept);
}

}  // namespace

DatagramLog::DatagramLog(std::size_t rowsKept)
    : capacity_(WithinRange(rowsKept)), slots_(new Slot[capacity_]) {}

std::uint64_t DatagramLog::Append(const NewDatagram& datagram) {
  if (kept_ == capacity_) DropOldest();
  const std::string_view bytes = datagram.bytes.substr(0, kLargestReceived);
  Slot& slot = SlotOf(end_);
  slot.timeNs = datagram.timeNs;
  slot.position = arena_.Append(bytes);
  slot.length = datagram.length;
  slot.peer = peers_.Intern(datagram.peer);
  slot.local = peers_.Intern(datagram.local);
  slot.keptBytes = static_cast<std::uint16_t>(bytes.size());
  slot.code = datagram.code;
  slot.direction = datagram.direction;
  slot.status = datagram.status;
  rate_.Record(datagram.timeNs, datagram.length);
  if (watcher_ != nullptr) watcher_->RowLogged(datagram);
  ++kept_;
  const std::uint64_t sequence = end_++;
  if (peers_.Size() > compactPeersAt_) CompactPeers();
  return sequence;
}

void DatagramLog::CompactPeers() {
  PeerTable used;
  for (std::uint64_t sequence = FirstSequence(); sequence < end_; ++sequence) {
    Slot& slot = SlotOf(sequence);
    slot.peer = used.Intern(peers_.At(slot.peer));
    slot.local = used.Intern(peers_.At(slot.local));
  }
  peers_ = std::move(used);
  // Twice what is in use now: the rebuilds cost O(1) a new address, however many come.
  compactPeersAt_ = std::max(kFewestPeersCompacted, 2 * peers_.Size());
}

void DatagramLog::DropOldest() {
  --kept_;
  ++dropped_;
  if (kept_ == 0) {
    arena_.Clear();
  } else {
    arena_.ReleaseBefore(SlotOf(FirstSequence()).position);
  }
}

void DatagramLog::SkipUnkept(std::uint64_t datagrams) {
  if (datagrams == 0) return;
  dropped_ += kept_ + datagrams;
  kept_ = 0;
  arena_.Clear();
  end_ += datagrams;
}

LoggedDatagram DatagramLog::Row(std::uint64_t sequence) const {
  const Slot& slot = SlotOf(sequence);
  LoggedDatagram row;
  row.sequence = sequence;
  row.timeNs = slot.timeNs;
  row.direction = slot.direction;
  row.status = slot.status;
  row.code = slot.code;
  row.length = slot.length;
  row.peer = &peers_.At(slot.peer);
  row.local = &peers_.At(slot.local);
  row.bytes = arena_.View(slot.position, slot.keptBytes);
  return row;
}

LogCounts DatagramLog::Counts() const { return {kept_, dropped_, kept_ + dropped_}; }

void DatagramLog::SetRowsKept(std::size_t rowsKept) {
  const std::size_t capacity = WithinRange(rowsKept);
  if (capacity == capacity_) return;
  while (kept_ > capacity) DropOldest();
  std::unique_ptr<Slot[]> slots(new Slot[capacity]);
  for (std::uint64_t sequence = FirstSequence(); sequence < end_; ++sequence) {
    slots[sequence % capacity] = SlotOf(sequence);
  }
  slots_ = std::move(slots);
  capacity_ = capacity;
}

void DatagramLog::Clear() {
  kept_ = 0;
  dropped_ = 0;
  arena_.Clear();
  peers_.Clear();
  compactPeersAt_ = kFewestPeersCompacted;
  rate_.Clear();
  if (watcher_ != nullptr) watcher_->LogCleared();
  // A ring that held many rows gives its pages back.
  slots_.reset(new Slot[capacity_]);
}

}  // namespace capture
