#pragma once
// Find and filter over the log: which rows match, by bytes (typed as text or as hex), by peer
// and by direction. A RowFilter keeps the matching sequences and catches up with new rows a
// slice at a time, so it keeps pace with a flood without rescanning what it has seen.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/datagram.h"
#include "capture/datagram_log.h"
#include "capture/peer_pattern.h"

namespace capture {

enum class LetterCase : std::uint8_t { kIgnore, kMatch };

struct RowCriteria {
  // The row's kept bytes hold these somewhere; empty matches every row.
  std::string bytes;
  // kIgnore compares the ASCII letters A-Z and a-z without their case (text searches);
  // kMatch compares every byte exactly (hex searches).
  LetterCase letterCase = LetterCase::kMatch;
  // The row's peer is this address; a port of 0 takes any port of it.
  std::optional<udp::NetAddress> peer;
  std::optional<Direction> direction;

  // What the filter language adds, every term of it to hold as well: more bytes (each held
  // somewhere, in its own case rule), peers by port, address or prefix, the length's range and
  // the statuses taken.
  struct Bytes {
    std::string bytes;
    LetterCase letterCase = LetterCase::kMatch;
  };
  std::vector<Bytes> moreBytes;
  std::vector<PeerPattern> peers;
  std::uint32_t shortest = 0;
  std::uint32_t longest = UINT32_MAX;
  // A bit per RowStatus: every status unless a status: term chose.
  std::uint8_t statuses = 0x7;

  // A text search: the text's bytes, letters in either case.
  static RowCriteria Text(std::string text);
  // A hex search: pairs of hex digits, blanks, ':' and '-' between them allowed ("de ad be ef",
  // "DEADBEEF", "de:ad"); nothing for an odd digit count or anything else.
  static std::optional<RowCriteria> Hex(std::string_view hex);

  bool Matches(const LoggedDatagram& row) const;
};

// The bytes that hex text stands for, by RowCriteria::Hex's rules.
std::optional<std::string> ParseHexBytes(std::string_view hex);

enum class SearchDirection : std::uint8_t { kForward, kBackward };

// The nearest kept row that matches at or after (forward), or at or before (backward), the
// sequence from, which need not be kept itself; nothing when no row there matches. Find Next
// from a selected row s asks from s + 1, the first match of all from log.FirstSequence().
std::optional<std::uint64_t> FindRow(const DatagramLog& log, const RowCriteria& criteria,
                                     std::uint64_t from, SearchDirection direction);

class RowFilter {
 public:
  explicit RowFilter(RowCriteria criteria) : criteria_(std::move(criteria)) {}

  const RowCriteria& Criteria() const { return criteria_; }

  // Looks at up to `budget` rows added since the last call and forgets matches that have left
  // the log. Returns true once every kept row has been looked at.
  bool Update(const DatagramLog& log, std::size_t budget = SIZE_MAX);

  // The matching rows seen so far, oldest first.
  std::size_t Size() const { return matches_.size(); }
  std::uint64_t SequenceAt(std::size_t index) const { return matches_[index]; }

 private:
  RowCriteria criteria_;
  std::deque<std::uint64_t> matches_;
  std::uint64_t next_ = 0;  // the first sequence not looked at yet
};

}  // namespace capture
