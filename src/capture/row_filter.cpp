/*
 * Decides whether a logged row meets a set of criteria, and applies that test in two ways. FindRow
 * walks the log from a given sequence to the nearest match, while RowFilter::Update collects
 * matching sequences step by step and remembers where it stopped. Both go through
 * RowCriteria::Matches and keep to the sequences the log still holds.
 */
#include "capture/row_filter.h"

#include <algorithm>

namespace capture {
namespace {

// Changes only ASCII letters, whatever the locale, so bytes of binary data above 0x7F compare
// exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool HoldsBytes(std::string_view haystack, std::string_view needle, LetterCase letterCase) {
  if (needle.empty()) return true;
  if (letterCase == LetterCase::kMatch) return haystack.find(needle) != std::string_view::npos;
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                     [](char a, char b) { return Lower(a) == Lower(b); }) != haystack.end();
}

// A wanted port of 0 is met by clearing the peer's port before comparing, so the rest of the
// address must still be equal.
bool SamePeer(const udp::NetAddress& wanted, const udp::NetAddress& peer) {
  return wanted == (wanted.Port() == 0 ? peer.WithPort(0) : peer);
}

}  // namespace

RowCriteria RowCriteria::Text(std::string text) {
  RowCriteria criteria;
  criteria.bytes = std::move(text);
  criteria.letterCase = LetterCase::kIgnore;
  return criteria;
}

std::optional<RowCriteria> RowCriteria::Hex(std::string_view hex) {
  auto bytes = ParseHexBytes(hex);
  if (!bytes) return std::nullopt;
  RowCriteria criteria;
  criteria.bytes = std::move(*bytes);
  return criteria;
}

// Holds the first digit of a pair in high until the second arrives, -1 meaning none is held: "de"
// gives 13 << 4 | 14, or 0xDE. Text with no digits gives an empty string, which as a criterion
// matches every row.
std::optional<std::string> ParseHexBytes(std::string_view hex) {
  std::string bytes;
  int high = -1;
  for (const char c : hex) {
    if (c == ' ' || c == ':' || c == '-' || c == '\t') {
      if (high >= 0) return std::nullopt;  // a digit alone between separators
      continue;
    }
    const int value = HexValue(c);
    if (value < 0) return std::nullopt;
    if (high < 0) {
      high = value;
    } else {
      bytes += static_cast<char>(high << 4 | value);
      high = -1;
    }
  }
  if (high >= 0) return std::nullopt;
  return bytes;
}

// Every condition must hold, those in the lists included. The byte searches come last, so a row
// turned down by direction, peer, length or status is never scanned.
bool RowCriteria::Matches(const LoggedDatagram& row) const {
  if (direction && row.direction != *direction) return false;
  if (peer && !SamePeer(*peer, *row.peer)) return false;
  if (row.length < shortest || row.length > longest) return false;
  // The status's numeric value picks its bit: a mask of 0x5 takes values 0 and 2 and turns down 1.
  if ((statuses & (1u << static_cast<unsigned>(row.status))) == 0) return false;
  for (const PeerPattern& pattern : peers) {
    if (!pattern.Matches(*row.peer)) return false;
  }
  for (const Bytes& more : moreBytes) {
    if (!HoldsBytes(row.bytes, more.bytes, more.letterCase)) return false;
  }
  return HoldsBytes(row.bytes, bytes, letterCase);
}

std::optional<std::uint64_t> FindRow(const DatagramLog& log, const RowCriteria& criteria,
                                     std::uint64_t from, SearchDirection direction) {
  if (log.Empty()) return std::nullopt;
  if (direction == SearchDirection::kForward) {
    for (std::uint64_t sequence = std::max(from, log.FirstSequence()); sequence < log.EndSequence();
         ++sequence) {
      if (criteria.Matches(log.Row(sequence))) return sequence;
    }
    return std::nullopt;
  }
  if (from < log.FirstSequence()) return std::nullopt;
  // Counts one above the row it tests, because the sequences are unsigned: if the first is 0, a
  // test for >= 0 would never end the loop.
  for (std::uint64_t sequence = std::min(from, log.EndSequence() - 1) + 1;
       sequence > log.FirstSequence(); --sequence) {
    if (criteria.Matches(log.Row(sequence - 1))) return sequence - 1;
  }
  return std::nullopt;
}

bool RowFilter::Update(const DatagramLog& log, std::size_t budget) {
  while (!matches_.empty() && matches_.front() < log.FirstSequence()) matches_.pop_front();
  // Rows that left the log before they were looked at are skipped, since they can no longer be
  // read.
  next_ = std::max(next_, log.FirstSequence());
  // The budget is spent on each row looked at, matching or not, which bounds the work of one call;
  // next_ carries the position to the next.
  for (; next_ < log.EndSequence() && budget > 0; ++next_, --budget) {
    if (criteria_.Matches(log.Row(next_))) matches_.push_back(next_);
  }
  return next_ == log.EndSequence();
}

}  // namespace capture
