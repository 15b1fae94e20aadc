#pragma once
// The run over time for a plot: per interval of send time, the probes sent, answered in time and
// lost, and the round-trip times of those answered. Each probe counts in the interval it was sent
// in, so an interval's loss is final one timeout after it ends. The series holds at most
// maxPoints intervals: when a run outgrows them, neighbours merge in pairs and the interval
// doubles, so the whole run stays in view in fixed memory.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "linktest/clock.h"

namespace linktest {

struct SeriesPoint {
  Nanos start = 0;  // from the start of the run
  Nanos length = 0;
  std::uint64_t sent = 0;
  std::uint64_t received = 0;  // answered in time
  std::uint64_t lost = 0;
  Nanos rttMinNs = 0;  // the round-trip figures are 0 when nothing was received
  double rttMeanNs = 0;
  Nanos rttMaxNs = 0;
};

class TimeSeries {
 public:
  // maxPoints: at least 2.
  explicit TimeSeries(std::size_t maxPoints);

  // A new run from runStart, first at one point per interval (> 0).
  void Reset(Nanos runStart, Nanos interval);
  void AddSent(Nanos sendTime);
  void WithdrawSent(Nanos sendTime);
  void AddReceived(Nanos sendTime, Nanos roundTrip);
  void AddLost(Nanos sendTime);
  void WithdrawLost(Nanos sendTime);

  Nanos Interval() const { return interval_; }
  // Every interval from the start of the run to the last one a probe was sent in.
  std::vector<SeriesPoint> Points() const;

 private:
  struct Bucket {
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
    std::uint64_t lost = 0;
    double rttSumNs = 0;
    Nanos rttMinNs = std::numeric_limits<Nanos>::max();
    Nanos rttMaxNs = 0;
  };
  Bucket& At(Nanos sendTime);
  void HalveResolution();

  std::size_t maxPoints_;
  Nanos interval_ = kSecond;
  Nanos runStart_ = 0;
  std::vector<Bucket> buckets_;
};

}  // namespace linktest
