#pragma once
// A sending at a set rate: the payload rendered per datagram, paced by the Pacer, handed to a
// port in batches. A full send queue is waited out and counted, never skipped; any other failure
// counts against its Winsock code, goes to onFailure, and the datagram keeps its place in the
// schedule (the next one is not sent early for it).

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "packets/datagram_port.h"
#include "packets/pacer.h"
#include "packets/payload_template.h"
#include "packets/send_tally.h"

namespace packets {

// Datagrams per system call when a sender has fallen that far behind: at 500,000/s a wake-up
// every 100 us finds 50 due, so 64 covers the usual sleep overshoot in one call.
inline constexpr std::size_t kMostPerBatch = 64;

// At a high rate a sender gathers what falls due within this span into one batch, rather than
// waking for each datagram (a wake-up costs a loaded machine some 20 us): at 10,000/s that is 2
// datagrams a system call, at 500,000/s 64 every 128 us; below 5,000/s every datagram still has a
// wake-up of its own. Nothing goes early for it: a batch goes when its last datagram is due, so
// the mean rate is the one asked, and a datagram goes at most this span after its due time (a
// late wake-up apart).
inline constexpr std::int64_t kGatherNs = 200'000;

// How long a full queue is waited on before the sender looks again (and sees a stop).
inline constexpr int kQueueWaitMs = 20;

class RateSender {
 public:
  RateSender(PayloadTemplate payload, double rate, SendLimit limit, DatagramPort& port,
             std::int64_t startNs);

  // Sends what is due at nowNs (the steady clock) with wallNs for {time}. Returns after one batch
  // or one wait for room, so a caller loop can see a stop between calls.
  void SendDue(std::int64_t nowNs, std::int64_t wallNs);

  bool Finished() const { return pacer_.Finished(); }
  std::int64_t NextDueNs() const { return pacer_.NextDueNs(); }
  // When to call SendDue next: when the next batch sized to the rate is due (its last
  // datagram's time, or the end of the duration, whichever is first).
  std::int64_t WakeNs() const { return pacer_.GatherUntilNs(gather_); }
  SendTally& Tally() { return tally_; }
  const SendTally& Tally() const { return tally_; }

  // Told of every failure but a full queue: the Winsock code and the datagram's number.
  std::function<void(int code, std::uint64_t seq)> onFailure;
  // Told once a batch of every datagram of it that went, from the first, with the wall time the
  // batch was rendered for (a capture file's records). Valid only during the call.
  std::function<void(std::span<const std::string_view> sent, std::int64_t wallNs)> onSent;

 private:
  PayloadTemplate payload_;
  Pacer pacer_;
  DatagramPort& port_;
  SendTally tally_;
  std::uint64_t gather_;  // the datagrams of one batch at this rate, 1 to kMostPerBatch
  std::string fixed_;     // the payload when it never changes, rendered once
  // The datagrams of a batch, their room kept from batch to batch.
  std::vector<std::string> rendered_;
  std::vector<std::string_view> views_;
  // What {time} stands for, and the millisecond it was formatted for.
  std::string time_;
  std::int64_t timeMs_ = -1;
};

// True for the codes that mean the send queue is full for now (WSAEWOULDBLOCK, WSAENOBUFS).
bool IsQueueFull(int winsockCode);

}  // namespace packets
