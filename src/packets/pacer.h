#pragma once
// When each datagram of a sending at a set rate is due: datagram k (from 0) at start + k / rate,
// so that the mean rate from the first send to the last is the rate asked for however late any
// one send was. A sender that falls behind sends what is due at once (a batch) and so catches up;
// it never sends ahead of time.

#include <cstdint>
#include <optional>

namespace packets {

// How long a sending lasts: a count of datagrams, a duration, both (whichever ends first), or
// neither (until stopped).
struct SendLimit {
  std::optional<std::uint64_t> count;
  std::optional<std::int64_t> durationNs;
};

class Pacer {
 public:
  // rate datagrams per second, above 0; times in nanoseconds of a steady clock.
  Pacer(double rate, std::int64_t startNs, SendLimit limit = {});

  // The datagrams due at nowNs and not yet sent, at most most.
  std::uint64_t Due(std::int64_t nowNs, std::uint64_t most) const;
  // The next datagram's due time.
  std::int64_t NextDueNs() const { return DueNs(sent_); }
  // When the next count datagrams (from 1) are all due, or the last of them the limit lets go,
  // or the duration's end: a wake-up that finds a whole batch due.
  std::int64_t GatherUntilNs(std::uint64_t count) const;
  // Counts datagrams as sent (or given up: a failed one keeps its place in the schedule).
  void Advance(std::uint64_t count) { sent_ += count; }
  // True once the count is reached or the next datagram falls past the duration.
  bool Finished() const;
  std::uint64_t Sent() const { return sent_; }
  double Rate() const { return rate_; }

 private:
  std::int64_t DueNs(std::uint64_t index) const;

  double rate_;
  std::int64_t startNs_;
  SendLimit limit_;
  std::uint64_t sent_ = 0;
};

}  // namespace packets
