#pragma once
// The traffic log as the log window's table shows it: every row kept, or the rows a filter
// matches, each a row of text cells. The table's rows are the rows as of the last Sync, so a view
// that paints between two syncs paints what the table was told of; a row that has left the log
// since paints empty.

#include <cstdint>
#include <optional>
#include <string>

#include "capture/datagram_log.h"
#include "capture/row_filter.h"
#include "platform/forms/table.h"

namespace logwindow {

enum class LogColumn { kTime, kDirection, kPeer, kLength, kStatus, kData };
inline constexpr int kLogColumns = 6;

// The first bytes of a datagram shown in its row; the dump below shows them all.
inline constexpr std::size_t kShownRowBytes = 1024;

// How the rows shown changed in a Sync.
struct RowsMoved {
  int removed = 0;  // rows gone at the front
  int added = 0;    // rows new at the back
};

// The texts of a row's cells.
std::string CellText(const capture::LoggedDatagram& row, LogColumn column);

class LogRows : public forms::TableSource {
 public:
  explicit LogRows(const capture::DatagramLog& log) : log_(&log) {}

  // Shows the rows a filter matches (nothing: every row). Starts afresh with no rows: the next
  // Sync brings them.
  void Filter(std::optional<capture::RowCriteria> criteria);
  // Shows no rows until the next change of filter (a filter that cannot match).
  void ShowNothing();
  bool Filtering() const { return filter_.has_value() || nothing_; }
  // Whether the filter has looked at every row kept.
  bool CaughtUp() const { return caughtUp_; }

  // Brings the rows shown up to the log: rows that left it go at the front, new rows (for a
  // filter, new matches, looking at up to `budget` rows) come at the back.
  RowsMoved Sync(std::size_t budget);
  // Forgets every row shown, as after the log was cleared.
  void Reset();

  int Count() const { return count_; }
  // The log's sequence of a row shown; nothing when the row has left the log since.
  std::optional<std::uint64_t> SequenceAt(int row) const;

  std::string CellText(int row, int column) const override;

 private:
  const capture::DatagramLog* log_;
  std::optional<capture::RowFilter> filter_;
  bool nothing_ = false;
  bool caughtUp_ = true;
  // Every row: the sequences shown, [first_, first_ + count_).
  std::uint64_t first_ = 0;
  int count_ = 0;
};

}  // namespace logwindow
