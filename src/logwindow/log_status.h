#pragma once
// The log window's status line: what the log keeps, has let go and has seen, the current rate,
// what the find boxes show, and whether the list follows the newest row.

#include <cstdint>
#include <string>

#include "capture/datagram_log.h"
#include "capture/rate_meter.h"
#include "platform/text/regional.h"

namespace logwindow {

struct StatusFacts {
  capture::LogCounts counts;
  std::size_t rowsKept = 0;  // the ring's size
  bool memoryFull = false;   // the memory bound binds, not rowsKept
  std::size_t memoryKeptMb = 0;
  capture::Rate rate;
  bool filtering = false;
  int shown = 0;         // rows the filter shows
  bool caughtUp = true;  // the filter has looked at every row
  std::string problem;   // why the find boxes show nothing, when they cannot be read
  bool following = true;
  // What the endpoint reaches beyond unicast ("Broadcast", "Group: 239.1.2.3"); empty for none.
  std::string reach;
};

// "Kept: 1,234 of 100,000  Seen: 1,234  Rate: 120 datagrams/s, 7,680 bytes/s  Following" ("Kept:
// 1,234 (memory full at 512 MB)" while the memory bound binds), the losses named apart after the
// kept rows, each once it is not 0 ("Aged out: 5" for rows the log let go for newer ones,
// "Dropped by the log: 5" for datagrams read but never handed to it, "Dropped by the system: 5"
// for those the system dropped before they could be read), with "Shown: 12  " in front while
// filtering ("Shown: 12 (searching)" until the filter has caught up; the problem instead when there
// is one), and "Paused (End follows)" at the end while paused, and then the endpoint's reach when
// it has any ("  Broadcast"). Digits are grouped with the regional group separator.
std::string StatusText(const StatusFacts& facts, const text::RegionalSettings& regional);

// Digits in groups of three: "1,234,567".
std::string Grouped(std::uint64_t number, const text::RegionalSettings& regional);

}  // namespace logwindow
