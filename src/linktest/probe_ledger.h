#pragma once
// What became of each probe of a run: sent and waiting, answered in time, lost (no echo within the
// timeout), or lost and then answered late. Sequences are given out in order from 0; the ledger
// remembers the last `capacity` of them in a ring, so memory stays fixed for a run of any length.
// A probe still waiting when its slot is needed again is decided lost there and then.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "linktest/clock.h"

namespace linktest {

enum class EchoVerdict {
  kForeign,    // not a probe this run sent: a sequence not given out, or another send time
  kTooOld,     // a probe of this run too far back to be judged any more
  kOnTime,     // the first echo of this probe, within the timeout
  kLate,       // the first echo of this probe, after the timeout: the probe stays lost
  kDuplicate,  // this probe was answered before
};

struct EchoMatch {
  EchoVerdict verdict = EchoVerdict::kForeign;
  Nanos roundTrip = 0;         // for kOnTime and kLate: from when it really left (SentAt)
  Nanos sendTime = 0;          // the time it carried, for every verdict but kForeign and kTooOld
  bool newlyLost = false;      // kLate: the probe was still waiting, it is decided lost now
  bool lossWithdrawn = false;  // kOnTime: the probe had been decided lost before its echo, which
                               // arrived in time, was handed in
};

class ProbeLedger {
 public:
  // capacity: a power of two.
  explicit ProbeLedger(std::size_t capacity = 1024);
  void Reset(std::size_t capacity);

  std::uint64_t NextSequence() const { return next_; }
  std::uint64_t Waiting() const { return waiting_; }
  // The send time of the oldest probe still waiting; meaningless when none is.
  Nanos OldestWaitingSendTime() const;

  // Records probe NextSequence() as sent at sendTime (never earlier than the one before). When
  // its slot still held a waiting probe, that probe is decided lost and onLost(sequence, sendTime)
  // is called.
  template <class OnLost>
  void Sent(Nanos sendTime, OnLost&& onLost) {
    if (next_ - decided_ == capacity()) ExpireOldest(onLost);
    const std::size_t slot = next_ & mask_;
    sendTime_[slot] = sendTime;
    sentAfter_[slot] = 0;
    state_[slot] = kWaiting;
    ++next_;
    ++waiting_;
  }

  // Decides lost every probe that has waited longer than timeout at now, oldest first, calling
  // onLost(sequence, sendTime) for each.
  template <class OnLost>
  void Expire(Nanos now, Nanos timeout, OnLost&& onLost) {
    while (decided_ < next_ && now - sendTime_[decided_ & mask_] > timeout) ExpireOldest(onLost);
  }

  // Decides every probe still waiting lost (the run ended); onLost as for Expire.
  template <class OnLost>
  void ExpireAll(OnLost&& onLost) {
    while (decided_ < next_) ExpireOldest(onLost);
  }

  // Takes back probe `sequence`, recorded as sent but then not sent after all: it is no longer
  // waiting and is never judged.
  void Withdraw(std::uint64_t sequence);

  // Probe `sequence`, still waiting with the send time `stamped` it carries, really left at
  // `sent`: the kernel's transmit time of a probe stamped just before its batch went. Its round
  // trip counts from then; the time it carries still names it and decides its timeout. A time
  // before the stamp (the two clocks' conversion is off by a little) counts as the stamp itself.
  // False, and nothing changes, when no probe waits under that sequence and stamp.
  bool SentAt(std::uint64_t sequence, Nanos stamped, Nanos sent);

  // The send time of probe `sequence`, while the ledger remembers it and it went out.
  std::optional<Nanos> SendTimeOf(std::uint64_t sequence) const;

  // An echo of probe `sequence` that carried sendTime and arrived at arrival.
  EchoMatch Match(std::uint64_t sequence, Nanos sendTime, Nanos arrival, Nanos timeout);

 private:
  enum State : std::uint8_t { kWaiting, kAnswered, kLost, kLostThenAnswered, kUnsent };

  std::size_t capacity() const { return sendTime_.size(); }

  template <class OnLost>
  void ExpireOldest(OnLost& onLost) {
    const std::size_t slot = decided_ & mask_;
    if (state_[slot] == kWaiting) {
      state_[slot] = kLost;
      --waiting_;
      onLost(decided_, sendTime_[slot]);
    }
    ++decided_;
    SkipAnswered();
  }
  void SkipAnswered() {
    while (decided_ < next_ && state_[decided_ & mask_] != kWaiting) ++decided_;
  }

  std::vector<Nanos> sendTime_;
  // How long after its stamp each probe really left (SentAt), in ns; 0 when not known.
  std::vector<std::uint32_t> sentAfter_;
  std::vector<std::uint8_t> state_;
  std::size_t mask_ = 0;
  std::uint64_t next_ = 0;
  // Every sequence below is decided; the one there, when below next_, is waiting.
  std::uint64_t decided_ = 0;
  std::uint64_t waiting_ = 0;
};

}  // namespace linktest
