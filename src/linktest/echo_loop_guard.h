#pragma once
// Keeps the echo role from feeding a loop. Two copies that both echo, facing each other, would
// bounce datagrams between them forever (at the path's full speed with capture all on). The loop
// needs both sides to keep echoing, so it is enough that one side stops; the question is only how
// to tell a bounce from a peer that legitimately sends the same bytes again.
//
// The rule: a datagram from a peer that is byte for byte one this copy echoed to that same peer,
// arriving within `window` of that echo, is taken as our own echo coming back. The first
// maxBounces such bounces of one datagram are still echoed; the next is refused, and that
// datagram's loop ends there. The same bytes once `window` has passed since our last echo of them
// start afresh.
//
// Why this rule and not another:
// - Remembering only the last echo per peer is not enough: two datagrams taking turns are never
//   each other's bounce, and a loop can carry any number of them (a third party spoofing one
//   copy's address can inject as many as it likes). So every echo within the window is
//   remembered, per peer, up to kRememberedEchoes in all: a loop of up to that many distinct
//   datagrams ends after maxBounces + 1 rounds.
// - Not echoing our own probes would not help: the loop can start from any datagram (a Send
//   typed on either copy, a spoofed one).
// - A rate cap alone slows the loop down but never ends it.
// - Every datagram of a link test, and every automatic line, differs from the ones before, so
//   they never count as bounces; only a peer repeating identical bytes quickly meets the rule,
//   and even it gets maxBounces + 1 echoes per window. Allowing a few bounces before refusing
//   keeps an operator pressing Send a few times with the same text from missing an echo.
// - A datagram to this copy's own port on one of its own addresses would come straight back to
//   it: a copy never echoes to itself (SetOwnEndpoint), whatever the bytes.
// - Nothing is changed in the datagrams echoed (an echo must return the bytes unchanged, so no
//   hop mark is possible).
//
// The window must be longer than our echo takes to come back: with capture all that is the
// path's round trip; reading once a tick, add both copies' tick intervals (LoopWindowFor).
//
// Memory is fixed whatever the peers do (under 1 MB with the default limits): peers are
// remembered up to limits.peers, the least recently heard from forgotten first; echoes are
// remembered as a 60-bit keyed digest of their bytes (the key drawn afresh per guard, so no
// sender can make two datagrams of its own look alike), the oldest forgotten first.
//
// A digest only finds the echo a datagram may be the bounce of; a refusal is confirmed byte for
// byte. The bytes of a datagram are kept once it has bounced maxBounces times (the echo before
// the one refused), in a ring of kConfirmBytes shared by every peer, so a datagram refused is
// one this copy echoed to that peer within the window, exactly; one that only shares the digest
// is echoed. Bytes waiting for their comparison are not let go for others' (only once refused,
// or once their window has passed). Only when the ring is full of them (more than it holds at
// their last allowed bounce within one window: over a thousand small datagrams, or 35 of 2 KiB)
// does the digest alone decide for the rest, so that a loop of any number of datagrams of any
// size still ends on time: a keyed 60-bit digest no sender can aim at.
// Not thread-safe: one reader calls it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "linktest/clock.h"

namespace linktest {

// A peer as its whole address: IPv4 (the first four bytes; an IPv4-mapped address is given as
// IPv4) or IPv6 with its scope, and the port.
struct EchoPeer {
  std::array<std::uint8_t, 16> bytes{};  // network order
  std::uint32_t scopeId = 0;
  std::uint16_t port = 0;  // host order
  bool ipv6 = false;

  // networkAddress as it is kept in memory in network order (in_addr's s_addr).
  static EchoPeer Ipv4(std::uint32_t networkAddress, std::uint16_t port);
  static EchoPeer Ipv6(const std::array<std::uint8_t, 16>& bytes, std::uint16_t port,
                       std::uint32_t scopeId = 0);
  friend bool operator==(const EchoPeer&, const EchoPeer&) = default;
};

// Echoes remembered in all, over every peer: more than any loop a peer can feed within a window
// of a fast path, few enough that the memory stays small.
inline constexpr std::size_t kRememberedEchoes = 16'384;
// The bytes kept to confirm refusals: the longest UDP datagram fits, and with the rest the guard
// stays under 1 MB.
inline constexpr std::size_t kConfirmBytes = 72 * 1024;

struct EchoGuardLimits {
  Nanos window = kSecond;
  int maxBounces = 3;  // at most 15
  std::size_t peers = 10'000;
  // Bits of the digest that tell echoes apart (at most 60): fewer only where a test wants
  // datagrams whose digests agree.
  int digestBits = 60;
};

// A window for an echo that reads once per tickInterval (0: capture all): one second, or two
// tick intervals and half a second when that is longer.
Nanos LoopWindowFor(Nanos tickInterval);

class EchoLoopGuard {
 public:
  explicit EchoLoopGuard(EchoGuardLimits limits = {});

  // This copy's own port and addresses (its host's, apart from the loopback and unspecified
  // addresses, which are always its own): an echo to that port on one of them is refused.
  void SetOwnEndpoint(std::uint16_t port, std::vector<EchoPeer> ownAddresses);

  // Whether bytes, just read from peer at now, may be echoed to it. A true answer counts as the
  // echo having gone out.
  [[nodiscard]] bool AllowEcho(const EchoPeer& from, std::span<const char> bytes, Nanos now);

  // Forgets every peer (the echo role was switched off or the endpoint restarted); the own
  // endpoint stays.
  void Clear();
  std::uint64_t Refused() const { return refused_; }

  // What the guard holds, in bytes, whatever it has seen: fixed at construction.
  std::size_t MemoryBytes() const;

 private:
  static constexpr std::uint32_t kNone = 0xffffffffu;
  struct Peer {
    EchoPeer address;
    std::uint32_t serial = 0;  // names the peer's echoes; never reused while they may live
    std::uint32_t newer = kNone;
    std::uint32_t older = kNone;
    std::uint32_t nextInBucket = kNone;
  };
  static constexpr std::uint16_t kNoLink = 0xffff;
  // Set in Echo::kept once a refusal has compared with the bytes: they may be let go.
  static constexpr std::uint16_t kRefusedMark = 0x8000;
  static_assert(kRememberedEchoes < kNoLink && kConfirmBytes / 4 < kRefusedMark);
  // 24 bytes: the bounces so far share a word with the digest (its top four bits), since a
  // 60-bit digest tells datagrams apart as well as 64 bits would.
  struct Echo {
    std::uint64_t mark = 0;    // digest | bounces << 60; 0 for a free slot
    Nanos at = 0;              // the last echo of these bytes to this peer
    std::uint32_t serial = 0;  // the peer's
    std::uint16_t nextInBucket = kNoLink;
    std::uint16_t kept = kNoLink;  // where its bytes are in confirm_, in 4-byte units
  };
  static_assert(sizeof(Echo) == 24);

  bool IsOwn(const EchoPeer& peer) const;
  std::uint32_t PeerIndex(const EchoPeer& peer);
  void Unlink(std::uint32_t index);
  void LinkNewest(std::uint32_t index);
  std::uint32_t& PeerBucket(const EchoPeer& peer);
  std::uint32_t& EchoBucket(std::uint32_t serial, std::uint64_t digest);
  void ForgetEcho(std::uint32_t slot);
  std::uint64_t Digest(std::span<const char> bytes) const;
  // The confirmation ring: each record a 4-byte head (the echo's slot, the length) and the bytes,
  // at a 4-byte boundary.
  void KeepBytes(std::uint32_t slot, std::span<const char> bytes, Nanos now);
  void LetGoBytes(Echo& echo) { echo.kept = kNoLink; }  // its record stays until overwritten
  bool SameBytes(const Echo& echo, std::span<const char> bytes) const;
  // Drops the oldest record unless its bytes still wait for a comparison; false then.
  bool DropOldestRecord(Nanos now);
  void ClearRecords();

  EchoGuardLimits limits_;
  std::uint64_t key_;
  std::uint16_t ownPort_ = 0;
  bool hasOwnPort_ = false;
  std::vector<EchoPeer> ownAddresses_;

  std::vector<Peer> peers_;
  std::vector<std::uint32_t> peerBuckets_;
  std::uint32_t newest_ = kNone;
  std::uint32_t oldest_ = kNone;
  std::uint32_t nextSerial_ = 1;

  std::vector<Echo> echoes_;  // a ring in the order the echoes were first remembered
  std::vector<std::uint32_t> echoBuckets_;
  std::size_t nextEcho_ = 0;

  std::vector<std::uint8_t> confirm_;  // kConfirmBytes
  std::size_t head_ = 0;               // where the next record goes
  std::size_t tail_ = 0;               // the oldest record
  std::size_t end_ = 0;                // where the records end before the ring wraps to 0
  bool wrapped_ = false;               // records at [tail_, end_) and [0, head_)
  std::size_t records_ = 0;

  std::uint64_t refused_ = 0;
};

}  // namespace linktest
