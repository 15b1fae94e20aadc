#pragma once
// The per-peer figures as the Peers window's table shows them: one row a peer, in the order of
// the column chosen to sort by, ascending or descending. The order is taken afresh when the
// window refreshes (Sort), so a view that paints between two refreshes paints the rows as they
// were sorted then, with their figures as they are now.

#include <cstdint>
#include <string>
#include <vector>

#include "capture/peer_statistics.h"
#include "capture/peer_texts.h"
#include "platform/forms/table.h"

namespace peerswindow {

enum class SortOrder : std::uint8_t { kAscending, kDescending };

class PeerRows : public forms::TableSource {
 public:
  explicit PeerRows(const capture::PeerStatistics& peers) : peers_(&peers) {}

  capture::PeerColumn SortColumn() const { return column_; }
  SortOrder Order() const { return order_; }
  void SortBy(capture::PeerColumn column, SortOrder order);

  // Takes the rows and their order afresh: every peer, sorted, the row of the other peers
  // last whatever the order. Returns the number of rows.
  int Sort(std::int64_t nowNs);

  int Count() const { return static_cast<int>(rows_.size()); }
  // The index into the statistics of a row shown (row within Count()).
  std::size_t PeerAt(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  // The row a peer's index is shown at; -1 when it is not.
  int RowOf(std::size_t peer) const;
  // The peers' indexes in the order shown.
  const std::vector<std::size_t>& Shown() const { return rows_; }

  std::string CellText(int row, int column) const override;

 private:
  const capture::PeerStatistics* peers_;
  capture::PeerColumn column_ = capture::PeerColumn::kInDatagrams;
  SortOrder order_ = SortOrder::kDescending;
  std::vector<std::size_t> rows_;
  std::int64_t nowNs_ = 0;
  mutable capture::IsoTimeFormatter times_;
};

}  // namespace peerswindow
