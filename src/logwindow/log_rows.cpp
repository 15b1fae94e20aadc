/*
 * Maps table rows to sequences of the traffic log and turns them into cell text. Without a filter
 * the rows are one unbroken range of sequences; with one, the filter holds the matches in order.
 * Filter, ShowNothing and Reset empty the view, and Sync then moves it forward and reports the
 * change, which the table must apply to stay in step.
 */
#include "logwindow/log_rows.h"

#include <algorithm>

#include "capture/row_text.h"

namespace logwindow {

std::string CellText(const capture::LoggedDatagram& row, LogColumn column) {
  switch (column) {
    case LogColumn::kTime:
      // "2026-12-22T07:47:36.662123+01:00": the time of day to the microsecond.
      return capture::IsoLocalTime(row.timeNs).substr(11, 15);
    case LogColumn::kDirection:
      return std::string(capture::DirectionText(row.direction));
    case LogColumn::kPeer:
      return row.peer->Text();
    case LogColumn::kLength:
      return std::to_string(row.length);
    case LogColumn::kStatus:
      return capture::StatusText(row.status, row.code);
    case LogColumn::kData:
      // On screen every byte is seen: those a font shows as nothing are escaped too.
      if (row.bytes.size() <= kShownRowBytes) {
        return capture::EscapedLine(row.bytes, capture::Unseen::kEscaped);
      }
      // Cutting before escaping bounds the work for a long datagram, and the byte added at the end
      // marks the cut: 1,024 bytes show whole, 1,025 do not.
      return capture::EscapedLine(row.bytes.substr(0, kShownRowBytes), capture::Unseen::kEscaped) +
             "\x85";
  }
  return {};
}

void LogRows::Filter(std::optional<capture::RowCriteria> criteria) {
  nothing_ = false;
  filter_.reset();
  if (criteria) filter_.emplace(std::move(*criteria));
  Reset();
}

void LogRows::ShowNothing() {
  filter_.reset();
  nothing_ = true;
  Reset();
}

void LogRows::Reset() {
  count_ = 0;
  first_ = log_->FirstSequence();
  caughtUp_ = !filter_.has_value();
  if (filter_) {
    // The criteria are taken out first because emplace destroys the old filter before it builds
    // the new one.
    capture::RowCriteria criteria = filter_->Criteria();
    filter_.emplace(std::move(criteria));
  }
}

RowsMoved LogRows::Sync(std::size_t budget) {
  if (nothing_) return {};
  if (!filter_) {
    const std::uint64_t first = log_->FirstSequence();
    const std::uint64_t end = log_->EndSequence();
    // With first_ 100 and count_ 50 shown and the log now holding [120, 180), 20 rows are removed
    // and 180 - 150 = 30 added, which leaves 60.
    const std::uint64_t shownEnd = first_ + static_cast<std::uint64_t>(count_);
    RowsMoved moved;
    // Capped at the rows shown, since no more than those can leave when the log has moved past
    // them all; added then counts from first.
    moved.removed = static_cast<int>(std::min<std::uint64_t>(first > first_ ? first - first_ : 0,
                                                             static_cast<std::uint64_t>(count_)));
    moved.added = static_cast<int>(end - std::max(shownEnd, first));
    first_ = first;
    count_ = static_cast<int>(end - first);
    return moved;
  }
  const std::size_t before = filter_->Size();
  const std::optional<std::uint64_t> lastBefore =
      before > 0 ? std::optional(filter_->SequenceAt(before - 1)) : std::nullopt;
  caughtUp_ = filter_->Update(*log_, budget);
  const std::size_t after = filter_->Size();
  // Matches leave only at the front and come only at the back, in the order of their sequences:
  // the ones up to the last match shown are what stayed of those shown.
  std::size_t stayed = 0;
  if (lastBefore) {
    std::size_t low = 0;
    std::size_t high = after;
    // Binary search for the first match beyond the last one shown. With 5, 9, 12 before and 9, 12,
    // 20 now it ends at 2: two stayed, one removed, one added.
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (filter_->SequenceAt(middle) <= *lastBefore) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    stayed = low;
  }
  count_ = static_cast<int>(after);
  return RowsMoved{static_cast<int>(before - stayed), static_cast<int>(after - stayed)};
}

std::optional<std::uint64_t> LogRows::SequenceAt(int row) const {
  if (row < 0 || row >= count_ || nothing_) return std::nullopt;
  const std::uint64_t sequence = filter_ ? filter_->SequenceAt(static_cast<std::size_t>(row))
                                         : first_ + static_cast<std::uint64_t>(row);
  // The log can let rows go between two syncs, so a row within count_ may still name a sequence
  // that is gone.
  if (sequence < log_->FirstSequence() || sequence >= log_->EndSequence()) return std::nullopt;
  return sequence;
}

std::string LogRows::CellText(int row, int column) const {
  const auto sequence = SequenceAt(row);
  if (!sequence || column < 0 || column >= kLogColumns) return {};
  return logwindow::CellText(log_->Row(*sequence), static_cast<LogColumn>(column));
}

}  // namespace logwindow
