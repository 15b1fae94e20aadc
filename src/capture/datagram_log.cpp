#include "capture/datagram_log.h"

#include <algorithm>

namespace capture {
namespace {

constexpr std::uint16_t kDirectionBit = 1u << 12;
constexpr int kStatusShift = 13;
constexpr std::uint16_t kKeptMask = kDirectionBit - 1;
constexpr std::uint16_t kStatusMask = 3;
// A row received whole has no Winsock code: its code field holds the TTL (low byte) and the TOS
// byte (high byte), this bit saying whether the TOS is known.
constexpr std::uint16_t kTosKnownBit = 1u << 15;

std::size_t RowsWithinRange(std::size_t rowsKept) {
  return std::clamp(rowsKept, kFewestRowsKept, kMostRowsKept);
}

std::size_t MemoryWithinRange(std::size_t megabytes) {
  return std::clamp(megabytes, kFewestMemoryKeptMb, kMostMemoryKeptMb);
}

}  // namespace

DatagramLog::DatagramLog(std::size_t rowsKept, std::size_t memoryKeptMb)
    : capacity_(RowsWithinRange(rowsKept)), memoryKeptMb_(MemoryWithinRange(memoryKeptMb)) {}

DatagramLog::Slot& DatagramLog::NewSlot(std::uint64_t position) {
  const std::uint64_t block = end_ / kSlotsPerBlock;
  if (blocks_.empty()) firstBlock_ = block;
  if (firstBlock_ + blocks_.size() <= block) {
    blocks_.push_back(spareBlock_ ? std::move(spareBlock_)
                                  : PageBlock(kSlotsPerBlock * sizeof(Slot)));
    bases_.push_back(position);
  }
  Slot& slot = SlotOf(end_);
  slot.offset = static_cast<std::uint32_t>(position - bases_.back());
  return slot;
}

std::uint64_t DatagramLog::Append(const NewDatagram& datagram) {
  if (kept_ == capacity_) {
    DropOldest();
    memoryFull_ = false;
  }
  const std::string_view bytes = datagram.bytes.substr(0, kLargestReceived);
  Slot& slot = NewSlot(arena_.Append(bytes));
  slot.timeNs = datagram.timeNs;
  slot.length = datagram.length;
  slot.peer = peers_.Intern(datagram.peer);
  slot.local = peers_.Intern(datagram.local);
  slot.keptAndKind = static_cast<std::uint16_t>(
      bytes.size() | (datagram.direction == Direction::kOut ? kDirectionBit : 0) |
      (static_cast<unsigned>(datagram.status) << kStatusShift));
  slot.code = datagram.code;
  if (datagram.direction == Direction::kIn && datagram.status == RowStatus::kOk) {
    slot.code = static_cast<std::uint16_t>(datagram.marks.ttl | datagram.marks.tos << 8);
    if (datagram.marks.tosKnown) slot.keptAndKind |= kTosKnownBit;
  }
  rate_.Record(datagram.timeNs, datagram.length);
  payloadBytes_ += bytes.size();
  if (watcher_ != nullptr) watcher_->RowLogged(datagram);
  ++kept_;
  const std::uint64_t sequence = end_++;
  // Rebuilt once the table holds twice what was in use at the last rebuild, and more than the
  // rows kept could be using (each row's peer, and the few local addresses): a flood from ever
  // new ports that fits in the ring costs no rebuild at all.
  if (peers_.Size() > std::max(compactPeersAt_, kept_ + kFewestPeersCompacted)) CompactPeers();
  KeepWithinMemory();
  return sequence;
}

std::uint64_t DatagramLog::MemoryUsed() const {
  return MemoryCounted(payloadBytes_, kept_, peers_.CountedBytes());
}

void DatagramLog::KeepWithinMemory() {
  if (MemoryUsed() <= MemoryLimit()) return;
  while (kept_ > 1 && MemoryUsed() > MemoryLimit()) {
    DropOldest();
    memoryFull_ = true;
    // Addresses no row uses any more still count until the table is rebuilt: rebuilt once they
    // are most of it, which each row's two addresses bound.
    if (peers_.Size() > 2 * kept_ + kFewestPeersCompacted) CompactPeers();
  }
}

void DatagramLog::CompactPeers() {
  PeerTable used;
  used.Reserve(std::min(peers_.Size(), kept_ + kFewestPeersCompacted));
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
  const std::uint64_t oldest = FirstSequence();
  payloadBytes_ -= SlotOf(oldest).keptAndKind & kKeptMask;
  --kept_;
  ++dropped_;
  if (kept_ == 0) {
    DropAll();
    return;
  }
  arena_.ReleaseBefore(PositionOf(oldest + 1));
  if ((oldest + 1) / kSlotsPerBlock > firstBlock_) {
    if (!spareBlock_) spareBlock_ = std::move(blocks_.front());
    blocks_.pop_front();
    bases_.pop_front();
    ++firstBlock_;
  }
}

void DatagramLog::DropAll() {
  kept_ = 0;
  payloadBytes_ = 0;
  arena_.Clear();
  blocks_.clear();
  bases_.clear();
  spareBlock_ = PageBlock();
}

void DatagramLog::SkipUnkept(std::uint64_t datagrams) {
  if (datagrams == 0) return;
  dropped_ += kept_ + datagrams;
  DropAll();
  end_ += datagrams;
}

LoggedDatagram DatagramLog::Row(std::uint64_t sequence) const {
  const Slot& slot = SlotOf(sequence);
  LoggedDatagram row;
  row.sequence = sequence;
  row.timeNs = slot.timeNs;
  row.direction = (slot.keptAndKind & kDirectionBit) != 0 ? Direction::kOut : Direction::kIn;
  row.status = static_cast<RowStatus>((slot.keptAndKind >> kStatusShift) & kStatusMask);
  row.code = slot.code;
  if (row.direction == Direction::kIn && row.status == RowStatus::kOk) {
    row.code = 0;
    row.marks.ttl = static_cast<std::uint8_t>(slot.code & 0xFF);
    row.marks.tos = static_cast<std::uint8_t>(slot.code >> 8);
    row.marks.tosKnown = (slot.keptAndKind & kTosKnownBit) != 0;
  }
  row.length = slot.length;
  row.peerAddress = peers_.At(slot.peer);
  row.localAddress = peers_.At(slot.local);
  row.peer = &row.peerAddress;
  row.local = &row.localAddress;
  row.bytes = arena_.View(PositionOf(sequence), slot.keptAndKind & kKeptMask);
  return row;
}

LogCounts DatagramLog::Counts() const {
  return {kept_, dropped_, kept_ + dropped_, droppedByLog_, droppedBySystem_};
}

void DatagramLog::NoteSystemDrops(std::uint64_t socketTotal) {
  droppedBySystem_ +=
      socketTotal >= lastSystemTotal_ ? socketTotal - lastSystemTotal_ : socketTotal;
  lastSystemTotal_ = socketTotal;
}

void DatagramLog::SetRowsKept(std::size_t rowsKept) {
  capacity_ = RowsWithinRange(rowsKept);
  while (kept_ > capacity_) DropOldest();
  memoryFull_ = false;
  // The spare block and the arena's spare chunk go back too: a smaller log holds only its rows.
  spareBlock_ = PageBlock();
  CompactPeers();
}

void DatagramLog::SetMemoryKept(std::size_t megabytes) {
  memoryKeptMb_ = MemoryWithinRange(megabytes);
  memoryFull_ = false;
  KeepWithinMemory();
  spareBlock_ = PageBlock();
  CompactPeers();
}

void DatagramLog::Clear() {
  DropAll();
  dropped_ = 0;
  droppedByLog_ = 0;
  droppedBySystem_ = 0;
  memoryFull_ = false;
  peers_.Clear();
  compactPeersAt_ = kFewestPeersCompacted;
  rate_.Clear();
  if (watcher_ != nullptr) watcher_->LogCleared();
}

}  // namespace capture
