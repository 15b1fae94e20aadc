/*
 * Decides whether a received datagram may be echoed, by looking it up among the echoes already
 * sent to the same peer. AllowEcho turns away the host's own endpoint, finds or adds the peer,
 * then searches a hash chain for the peer's serial and the digest of the bytes. A hit within the
 * window raises a bounce count until the limit refuses it; a miss takes the next slot of a ring.
 * Peers form a recency list over a fixed pool, and the bytes needed to confirm a refusal sit in a
 * second ring that points back at the echo slots.
 */
#include "linktest/echo_loop_guard.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>

namespace linktest {
namespace {

constexpr std::uint64_t kDigestBits = (std::uint64_t{1} << 60) - 1;
constexpr int kBounceShift = 60;
constexpr std::size_t kRecordHead = 4;  // the echo's slot and the length, 16 bits each
// The largest count that fits in the four bits above kBounceShift.
constexpr int kMostBounces = 15;

// Each step can be undone, so different inputs give different outputs; 0 stays 0, which is why
// callers mix in the key.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

// Rounds up to a multiple of 4 so that a record's offset can be stored in 4-byte units: 10 bytes
// of data take 4 + 10 = 14, hence 16.
std::size_t RecordSize(std::size_t length) { return (kRecordHead + length + 3) & ~std::size_t{3}; }

// A power of two, because the bucket is picked by masking with size - 1: 10,000 entries give
// 16,384 buckets, and 0 gives 1.
std::size_t BucketsFor(std::size_t entries) {
  return std::bit_ceil(std::max<std::size_t>(entries, 1));
}

// For IPv4 the whole of 127.x.x.x counts, for IPv6 only ::1.
bool Loopback(const EchoPeer& peer) {
  if (!peer.ipv6) return peer.bytes[0] == 127;
  static constexpr std::array<std::uint8_t, 16> kLoopback6{0, 0, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 0, 0, 0, 1};
  return peer.bytes == kLoopback6;
}

bool Unspecified(const EchoPeer& peer) {
  const std::size_t size = peer.ipv6 ? 16 : 4;
  return std::all_of(peer.bytes.begin(), peer.bytes.begin() + static_cast<std::ptrdiff_t>(size),
                     [](std::uint8_t b) { return b == 0; });
}

// An IPv4-mapped IPv6 address as the IPv4 address it is.
EchoPeer Canonical(EchoPeer peer) {
  static constexpr std::array<std::uint8_t, 12> kMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (peer.ipv6 && std::equal(kMapped.begin(), kMapped.end(), peer.bytes.begin())) {
    std::array<std::uint8_t, 16> v4{};
    std::copy(peer.bytes.begin() + 12, peer.bytes.end(), v4.begin());
    peer.bytes = v4;
    peer.ipv6 = false;
    peer.scopeId = 0;
  }
  return peer;
}

// The port is cleared so that addresses can be held and compared as hosts alone.
EchoPeer HostOf(EchoPeer peer) {
  peer = Canonical(peer);
  peer.port = 0;
  return peer;
}

}  // namespace

EchoPeer EchoPeer::Ipv4(std::uint32_t networkAddress, std::uint16_t port) {
  EchoPeer peer;
  // The bytes are already in network order in memory, so they are copied without swapping.
  std::memcpy(peer.bytes.data(), &networkAddress, sizeof networkAddress);
  peer.port = port;
  return peer;
}

EchoPeer EchoPeer::Ipv6(const std::array<std::uint8_t, 16>& bytes, std::uint16_t port,
                        std::uint32_t scopeId) {
  EchoPeer peer;
  peer.bytes = bytes;
  peer.port = port;
  peer.scopeId = scopeId;
  peer.ipv6 = true;
  return Canonical(peer);
}

Nanos LoopWindowFor(Nanos tickInterval) {
  return std::max(kSecond, 2 * tickInterval + kSecond / 2);
}

EchoLoopGuard::EchoLoopGuard(EchoGuardLimits limits)
    : limits_(limits), key_(std::random_device{}() | std::uint64_t{std::random_device{}()} << 32) {
  // With at least one peer allowed, PeerIndex has an oldest entry to reuse once the pool is full.
  limits_.peers = std::max<std::size_t>(limits_.peers, 1);
  // These two clamps keep the count within its four bits and the digest below them, so neither can
  // spill into the other in Echo::mark.
  limits_.maxBounces = std::clamp(limits_.maxBounces, 0, kMostBounces);
  limits_.digestBits = std::clamp(limits_.digestBits, 1, kBounceShift);
  peers_.reserve(limits_.peers);
  peerBuckets_.assign(BucketsFor(limits_.peers), kNone);
  echoes_.resize(kRememberedEchoes);
  echoBuckets_.assign(BucketsFor(kRememberedEchoes), kNone);
  confirm_.resize(kConfirmBytes);
  ClearRecords();
}

std::size_t EchoLoopGuard::MemoryBytes() const {
  return peers_.capacity() * sizeof(Peer) + peerBuckets_.capacity() * sizeof(std::uint32_t) +
         echoes_.capacity() * sizeof(Echo) + echoBuckets_.capacity() * sizeof(std::uint32_t) +
         confirm_.capacity() + ownAddresses_.capacity() * sizeof(EchoPeer);
}

void EchoLoopGuard::SetOwnEndpoint(std::uint16_t port, std::vector<EchoPeer> ownAddresses) {
  ownPort_ = port;
  hasOwnPort_ = true;
  ownAddresses_.clear();
  for (const EchoPeer& address : ownAddresses) ownAddresses_.push_back(HostOf(address));
}

// Before SetOwnEndpoint has been called no peer is taken as this copy's own. The port must match
// first, so another program on the same host is still echoed to.
bool EchoLoopGuard::IsOwn(const EchoPeer& peer) const {
  if (!hasOwnPort_ || peer.port != ownPort_) return false;
  const EchoPeer host = HostOf(peer);
  if (Loopback(host) || Unspecified(host)) return true;
  return std::any_of(ownAddresses_.begin(), ownAddresses_.end(), [&](const EchoPeer& own) {
    // A link-local address is the host's own on whichever interface it was heard.
    return own.ipv6 == host.ipv6 && own.bytes == host.bytes;
  });
}

std::uint64_t EchoLoopGuard::Digest(std::span<const char> bytes) const {
  // The length goes in at the start, so inputs that differ only in trailing zero bytes begin from
  // different states.
  std::uint64_t h = Mix(key_ ^ bytes.size());
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    h = Mix(h ^ word) + key_;
  }
  if (i < bytes.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, bytes.size() - i);
    h = Mix(h ^ word ^ (std::uint64_t{0xff} << 56)) + key_;
  }
  // The mask keeps the lowest digestBits bits: 60 shifts by 0 and keeps them all, 8 shifts by 52
  // and leaves 0 to 255.
  const std::uint64_t digest = Mix(h) & (kDigestBits >> (kBounceShift - limits_.digestBits));
  return digest == 0 ? 1 : digest;  // 0 marks a free slot
}

std::uint32_t& EchoLoopGuard::PeerBucket(const EchoPeer& peer) {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::memcpy(&low, peer.bytes.data(), 8);
  std::memcpy(&high, peer.bytes.data() + 8, 8);
  // Each part mixed in on its own, so that no two parts can cancel out (an address and a port
  // that rise together, say).
  std::uint64_t h = Mix(key_ ^ low);
  h = Mix(h ^ high);
  h = Mix(h ^ (peer.port | std::uint64_t{peer.scopeId} << 16 | std::uint64_t{peer.ipv6} << 48));
  return peerBuckets_[h & (peerBuckets_.size() - 1)];
}

// Callers must pass the digest without the bounce count, or the same echo would land in another
// bucket after each bounce.
std::uint32_t& EchoLoopGuard::EchoBucket(std::uint32_t serial, std::uint64_t digest) {
  return echoBuckets_[Mix(digest ^ (std::uint64_t{serial} << 32)) & (echoBuckets_.size() - 1)];
}

// Takes the peer out of the recency list only, moving newest_ or oldest_ when it stood at an end;
// its hash chain is left alone.
void EchoLoopGuard::Unlink(std::uint32_t index) {
  Peer& p = peers_[index];
  if (p.newer != kNone)
    peers_[p.newer].older = p.older;
  else
    newest_ = p.older;
  if (p.older != kNone)
    peers_[p.older].newer = p.newer;
  else
    oldest_ = p.newer;
  p.newer = p.older = kNone;
}

// The peer must not be in the list already: PeerIndex calls this after Unlink or for an entry just
// filled.
void EchoLoopGuard::LinkNewest(std::uint32_t index) {
  Peer& p = peers_[index];
  p.older = newest_;
  p.newer = kNone;
  if (newest_ != kNone) peers_[newest_].newer = index;
  newest_ = index;
  if (oldest_ == kNone) oldest_ = index;
}

// Finds the peer or adds it, and either way makes it the most recently heard from, so the index
// returned is the last that would be evicted.
std::uint32_t EchoLoopGuard::PeerIndex(const EchoPeer& peer) {
  std::uint32_t& bucket = PeerBucket(peer);
  for (std::uint32_t i = bucket; i != kNone; i = peers_[i].nextInBucket) {
    if (peers_[i].address == peer) {
      if (newest_ != i) {
        Unlink(i);
        LinkNewest(i);
      }
      return i;
    }
  }
  std::uint32_t index;
  if (peers_.size() < limits_.peers) {
    index = static_cast<std::uint32_t>(peers_.size());
    peers_.emplace_back();
  } else {
    // The least recently heard from is forgotten; its echoes die with its serial.
    index = oldest_;
    Unlink(index);
    // The chain has to be mended while the entry still holds the old address, which is what leads
    // to its bucket.
    std::uint32_t* link = &PeerBucket(peers_[index].address);
    while (*link != index) link = &peers_[*link].nextInBucket;
    *link = peers_[index].nextInBucket;
  }
  Peer& added = peers_[index];
  added.address = peer;
  // A fresh serial means echoes left by the slot's former peer no longer match, without a search
  // to remove them.
  added.serial = nextSerial_++;
  if (nextSerial_ == 0) nextSerial_ = 1;
  std::uint32_t& home = PeerBucket(peer);
  added.nextInBucket = home;
  home = index;
  LinkNewest(index);
  return index;
}

// Frees a slot for reuse. It must leave its hash chain first, or the chain would run on into
// whatever echo is put there next.
void EchoLoopGuard::ForgetEcho(std::uint32_t slot) {
  Echo& echo = echoes_[slot];
  if (echo.mark == 0) return;
  // The bounce bits are masked off to arrive at the bucket the echo was filed under.
  std::uint32_t& bucket = EchoBucket(echo.serial, echo.mark & kDigestBits);
  if (bucket == slot) {
    bucket = echo.nextInBucket == kNoLink ? kNone : echo.nextInBucket;
  } else {
    std::uint32_t i = bucket;
    while (echoes_[i].nextInBucket != slot) i = echoes_[i].nextInBucket;
    echoes_[i].nextInBucket = echo.nextInBucket;
  }
  echo = Echo{};  // its kept bytes, if any, are a record nobody names any more
}

void EchoLoopGuard::ClearRecords() {
  head_ = tail_ = 0;
  end_ = confirm_.size();
  wrapped_ = false;
  records_ = 0;
}

// Needs at least one record in the ring. The head at tail_ names the echo slot that owned the
// bytes when they were written.
bool EchoLoopGuard::DropOldestRecord(Nanos now) {
  std::uint16_t owner = 0;
  std::uint16_t length = 0;
  std::memcpy(&owner, confirm_.data() + tail_, sizeof owner);
  std::memcpy(&length, confirm_.data() + tail_ + sizeof owner, sizeof length);
  Echo& echo = echoes_[owner];
  // The slot may since have been reused or have newer bytes elsewhere; only if it still points at
  // this very record does the echo have a say in dropping it.
  if (echo.kept != kNoLink && (echo.kept & ~kRefusedMark) == tail_ / 4) {
    const bool waiting = (echo.kept & kRefusedMark) == 0 && now - echo.at <= limits_.window;
    if (waiting) return false;
    echo.kept = kNoLink;
  }
  tail_ += RecordSize(length);
  if (--records_ == 0) {
    // An empty ring starts over at 0, so the next record gets the longest unbroken run of space.
    ClearRecords();
  } else if (wrapped_ && tail_ == end_) {
    // The last record before the wrap is gone, so the oldest is now the one at the start of the
    // buffer.
    tail_ = 0;
    end_ = confirm_.size();
    wrapped_ = false;
  }
  return true;
}

void EchoLoopGuard::KeepBytes(std::uint32_t slot, std::span<const char> bytes, Nanos now) {
  Echo& echo = echoes_[slot];
  LetGoBytes(echo);
  const std::size_t size = RecordSize(bytes.size());
  if (bytes.size() > 0xffff || size > confirm_.size()) return;  // no UDP datagram is that long
  // Records are never split. With 728 bytes left before the end and a record of 1028, the ring
  // wraps to 0 and old records are dropped until the gap up to tail_ is wide enough. Each turn
  // breaks, wraps, drops a record or gives up, so the loop ends.
  for (;;) {
    if (records_ == 0) ClearRecords();
    if (!wrapped_) {
      if (confirm_.size() - head_ >= size) break;
      // No room before the end: the records end here and the next goes at the start.
      end_ = head_;
      head_ = 0;
      wrapped_ = true;
    } else {
      // Once wrapped, head_ equal to tail_ means full, not empty; records_ tells the two apart.
      if (tail_ - head_ >= size) break;
      if (!DropOldestRecord(now)) return;  // kept another time
    }
  }
  const auto owner = static_cast<std::uint16_t>(slot);
  const auto length = static_cast<std::uint16_t>(bytes.size());
  std::memcpy(confirm_.data() + head_, &owner, sizeof owner);
  std::memcpy(confirm_.data() + head_ + sizeof owner, &length, sizeof length);
  if (!bytes.empty())
    std::memcpy(confirm_.data() + head_ + kRecordHead, bytes.data(), bytes.size());
  echo.kept = static_cast<std::uint16_t>(head_ / 4);
  head_ += size;
  ++records_;
}

// Call only while echo.kept is not kNoLink. The refused mark is stripped before the offset is
// scaled back to bytes.
bool EchoLoopGuard::SameBytes(const Echo& echo, std::span<const char> bytes) const {
  const std::size_t at = std::size_t{static_cast<std::uint16_t>(echo.kept & ~kRefusedMark)} * 4;
  std::uint16_t length = 0;
  std::memcpy(&length, confirm_.data() + at + 2, sizeof length);
  return length == bytes.size() && (bytes.empty() || std::memcmp(confirm_.data() + at + kRecordHead,
                                                                 bytes.data(), bytes.size()) == 0);
}

// With maxBounces 3, identical bytes arriving quickly are echoed at counts 0, 1, 2 and 3, and the
// fifth arrival is refused.
bool EchoLoopGuard::AllowEcho(const EchoPeer& from, std::span<const char> bytes, Nanos now) {
  const EchoPeer peer = Canonical(from);
  // Checked before PeerIndex, so this copy's own address never pushes a real peer out of the pool.
  if (IsOwn(peer)) {
    ++refused_;
    return false;
  }
  const std::uint32_t serial = peers_[PeerIndex(peer)].serial;
  const std::uint64_t digest = Digest(bytes);
  std::uint32_t& bucket = EchoBucket(serial, digest);
  for (std::uint32_t i = bucket; i != kNone;
       i = echoes_[i].nextInBucket == kNoLink ? kNone : echoes_[i].nextInBucket) {
    Echo& echo = echoes_[i];
    if (echo.serial != serial || (echo.mark & kDigestBits) != digest) continue;
    int bounces = static_cast<int>(echo.mark >> kBounceShift);
    if (now - echo.at <= limits_.window) {
      if (bounces >= limits_.maxBounces) {
        if (echo.kept != kNoLink) {
          // Other bytes of the same digest are no bounce of that echo.
          if (!SameBytes(echo, bytes)) return true;
          // The comparison is done, so the ring may now reclaim these bytes; until it does,
          // further repeats are still compared with them. The time of the last echo is not moved,
          // so refusals do not lengthen the window.
          echo.kept |= kRefusedMark;
        }
        // Without its bytes (the ring was full of others waiting) the digest decides.
        ++refused_;
        return false;
      }
      ++bounces;
    } else {
      // The window has passed: the count restarts in the same slot, and the slot keeps its place
      // in the ring's order.
      bounces = 0;
      LetGoBytes(echo);
    }
    echo.mark = digest | std::uint64_t(bounces) << kBounceShift;
    echo.at = now;
    // The echo before the one refused: what a refusal will compare with.
    if (bounces == limits_.maxBounces) KeepBytes(i, bytes, now);
    return true;
  }
  // New bytes for this peer: the slot of the oldest echo remembered takes them.
  const auto slot = static_cast<std::uint32_t>(nextEcho_);
  nextEcho_ = (nextEcho_ + 1) % echoes_.size();
  // This comes before the new link is read, as the slot being freed may itself head the chain the
  // new echo joins.
  ForgetEcho(slot);
  std::uint32_t& home = EchoBucket(serial, digest);
  echoes_[slot] = Echo{digest, now, serial,
                       static_cast<std::uint16_t>(home == kNone ? kNoLink : home), kNoLink};
  home = slot;
  // When no bounce is allowed, the first echo is already the last one before a refusal, so its
  // bytes are kept at once.
  if (limits_.maxBounces == 0) KeepBytes(slot, bytes, now);
  return true;
}

// Both tables and their buckets are emptied together, since an index left in a bucket would point
// at an entry that is gone. The key and the serial counter carry on.
void EchoLoopGuard::Clear() {
  peers_.clear();
  std::fill(peerBuckets_.begin(), peerBuckets_.end(), kNone);
  newest_ = oldest_ = kNone;
  std::fill(echoes_.begin(), echoes_.end(), Echo{});
  std::fill(echoBuckets_.begin(), echoBuckets_.end(), kNone);
  nextEcho_ = 0;
  ClearRecords();
  refused_ = 0;
}

}  // namespace linktest
