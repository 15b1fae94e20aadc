#include "linktest/probe_ledger.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace linktest {

ProbeLedger::ProbeLedger(std::size_t capacity) { Reset(capacity); }

void ProbeLedger::Reset(std::size_t capacity) {
  capacity = std::bit_ceil(capacity < 2 ? std::size_t{2} : capacity);
  // A smaller ring than the one before gives the room back: a run's ledger is sized for its
  // rate, and the default one a constructor makes is larger than an agent's slow targets need.
  sendTime_.assign(capacity, 0);
  sendTime_.shrink_to_fit();
  sentAfter_.assign(capacity, 0);
  sentAfter_.shrink_to_fit();
  state_.assign(capacity, kWaiting);
  state_.shrink_to_fit();
  mask_ = capacity - 1;
  next_ = decided_ = waiting_ = 0;
}

Nanos ProbeLedger::OldestWaitingSendTime() const {
  return decided_ < next_ ? sendTime_[decided_ & mask_] : 0;
}

std::optional<Nanos> ProbeLedger::SendTimeOf(std::uint64_t sequence) const {
  if (sequence >= next_ || next_ - sequence > capacity()) return std::nullopt;
  if (state_[sequence & mask_] == kUnsent) return std::nullopt;
  return sendTime_[sequence & mask_];
}

bool ProbeLedger::SentAt(std::uint64_t sequence, Nanos stamped, Nanos sent) {
  if (sequence >= next_ || next_ - sequence > capacity()) return false;
  const std::size_t slot = sequence & mask_;
  if (state_[slot] != kWaiting || sendTime_[slot] != stamped) return false;
  const Nanos after =
      std::clamp<Nanos>(sent - stamped, 0, std::numeric_limits<std::uint32_t>::max());
  sentAfter_[slot] = static_cast<std::uint32_t>(after);
  return true;
}

void ProbeLedger::Withdraw(std::uint64_t sequence) {
  if (sequence >= next_ || next_ - sequence > capacity()) return;
  std::uint8_t& state = state_[sequence & mask_];
  if (state != kWaiting) return;
  state = kUnsent;
  --waiting_;
  SkipAnswered();
}

EchoMatch ProbeLedger::Match(std::uint64_t sequence, Nanos sendTime, Nanos arrival, Nanos timeout) {
  EchoMatch match;
  if (sequence >= next_) return match;
  if (next_ - sequence > capacity()) {
    match.verdict = EchoVerdict::kTooOld;
    return match;
  }
  const std::size_t slot = sequence & mask_;
  if (sendTime_[slot] != sendTime || state_[slot] == kUnsent) return match;
  match.sendTime = sendTime;
  match.roundTrip = arrival - sendTime - static_cast<Nanos>(sentAfter_[slot]);
  const bool inTime = match.roundTrip <= timeout;
  switch (state_[slot]) {
    case kWaiting:
      --waiting_;
      state_[slot] = inTime ? kAnswered : kLostThenAnswered;
      match.verdict = inTime ? EchoVerdict::kOnTime : EchoVerdict::kLate;
      match.newlyLost = !inTime;
      break;
    case kLost:
      // Decided lost by a clock that ran ahead of this echo's arrival time: it did come in time.
      state_[slot] = inTime ? kAnswered : kLostThenAnswered;
      match.verdict = inTime ? EchoVerdict::kOnTime : EchoVerdict::kLate;
      match.lossWithdrawn = inTime;
      break;
    default:
      match.verdict = EchoVerdict::kDuplicate;
      break;
  }
  SkipAnswered();
  return match;
}

}  // namespace linktest
