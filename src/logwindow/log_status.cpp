/*
 * Builds the status line from a set of facts by appending its parts in a fixed order, with the
 * counts and rates passed through Grouped.
 */
#include "logwindow/log_status.h"

#include <algorithm>
#include <cmath>

namespace logwindow {

std::string Grouped(std::uint64_t number, const text::RegionalSettings& regional) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before a digit when a multiple of three digits is left from there on:
    // 1234567 gets one at i = 1 (6 left) and at i = 4 (3 left). The i > 0 test keeps 123 from
    // starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += regional.groupSeparator;
    grouped += digits[i];
  }
  return grouped;
}

std::string StatusText(const StatusFacts& facts, const text::RegionalSettings& regional) {
  // Negative values become 0 before the conversion to unsigned, which would otherwise wrap them to
  // huge numbers; 2.5 rounds to 3.
  const auto whole = [](double value) {
    return static_cast<std::uint64_t>(std::llround(std::max(value, 0.0)));
  };
  std::string line;
  if (facts.filtering) {
    if (!facts.problem.empty()) {
      line += facts.problem + "  ";
    } else {
      line += "Shown: " + Grouped(static_cast<std::uint64_t>(facts.shown), regional);
      line += facts.caughtUp ? "  " : " (searching)  ";
    }
  }
  line += "Kept: " + Grouped(facts.counts.kept, regional);
  line += facts.memoryFull ? " (memory full at " + Grouped(facts.memoryKeptMb, regional) + " MB)"
                           : " of " + Grouped(facts.rowsKept, regional);
  const auto loss = [&](const char* name, std::uint64_t count) {
    if (count != 0) line += std::string("  ") + name + Grouped(count, regional);
  };
  loss("Aged out: ", facts.counts.droppedFromRing);
  loss("Dropped by the log: ", facts.counts.droppedByLog);
  loss("Dropped by the system: ", facts.counts.droppedBySystem);
  line += "  Seen: " + Grouped(facts.counts.seen, regional);
  line += "  Rate: " + Grouped(whole(facts.rate.datagramsPerSecond), regional) + " datagrams/s, " +
          Grouped(whole(facts.rate.bytesPerSecond), regional) + " bytes/s";
  line += facts.following ? "  Following" : "  Paused (End follows)";
  if (!facts.reach.empty()) line += "  " + facts.reach;
  return line;
}

}  // namespace logwindow
