/*
 * Keeps a table's row positions (current row, selection anchor, first row shown) consistent while
 * rows come and go and the operator moves about. Navigation keys and clicks both end in
 * SetCurrentRow, which stores the new state, reports it through Changed, scrolls the row into view
 * and only then calls the owner's RowChange. The scroll position is clamped against LastTop, which
 * depends on the row count and the page size.
 */
#include "platform/forms/table.h"

#include <algorithm>
#include <utility>

#include "platform/forms/set_if_different.h"

namespace forms {

void Table::SetSource(const TableSource* source) {
  // Compares pointers only: rows that changed within the same source are told through ResetRows or
  // ShiftRows. The row count stays as it was.
  if (source_ == source) return;
  source_ = source;
  lastChange_ = RowsChange{};
  Changed(Property::Items);
}

void Table::SetColumns(std::vector<TableColumn> columns) {
  if (columns_ == columns) return;
  columns_ = std::move(columns);
  Changed(Property::Columns);
}

void Table::ResetRows(int count) {
  const bool hadCurrent = current_ >= 0;
  rowCount_ = std::max(count, 0);
  current_ = anchor_ = -1;
  topRow_ = 0;
  lastChange_ = RowsChange{};
  Changed(Property::Items);
  if (hadCurrent && RowChange) RowChange(Index());
}

void Table::ShiftRows(int removed, int added) {
  removed = std::clamp(removed, 0, rowCount_);
  added = std::max(added, 0);
  if (removed == 0 && added == 0) return;
  const bool lostCurrent = current_ >= 0 && current_ < removed;
  rowCount_ += added - removed;
  current_ = lostCurrent || current_ < 0 ? -1 : current_ - removed;
  // An anchor that left stops at row 0, so the selection keeps its remaining rows: with current 5
  // and anchor 2, removing 3 gives current 2 and anchor 0.
  anchor_ = current_ < 0 ? -1 : std::max(anchor_ - removed, 0);
  // Needs the new rowCount_, which LastTop reads.
  topRow_ = std::clamp(topRow_ - removed, 0, LastTop());
  lastChange_ = RowsChange{RowsChange::Kind::Shift, removed, added};
  Changed(Property::Items);
  if (lostCurrent && RowChange) RowChange(Index());
}

int Table::SelectionFirst() const { return current_ < 0 ? -1 : std::min(anchor_, current_); }
int Table::SelectionLast() const { return current_ < 0 ? -1 : std::max(anchor_, current_); }

void Table::SetCurrentRow(int row, bool extend) {
  row = rowCount_ == 0 || row < 0 ? -1 : std::min(row, rowCount_ - 1);
  // Extending without a current row has no anchor to keep, so it starts a selection at the row
  // itself.
  const int anchor = row < 0 ? -1 : (extend && current_ >= 0 ? anchor_ : row);
  const bool currentChanged = row != current_;
  if (!currentChanged && anchor == anchor_) {
    KeepCurrentShown();
    return;
  }
  current_ = row;
  anchor_ = anchor;
  Changed(Property::ListIndex);
  KeepCurrentShown();
  if (currentChanged && RowChange) RowChange(Index());
}

int Table::VisibleRows() const {
  if (viewRows_ > 0) return viewRows_;
  // One row height goes to the header: a height of 2400 shows 9 rows.
  return std::max(static_cast<int>((Height() - kTableRowHeight) / kTableRowHeight), 1);
}

void Table::SetVisibleRowsFromView(int rows) {
  if (rows < 1 || rows == viewRows_) return;
  viewRows_ = rows;
  // A taller page lowers the last top: with 100 rows, going from 10 to 20 visible moves top 90 to
  // 80.
  SetTopRow(topRow_);
}

int Table::LastTop() const { return std::max(rowCount_ - VisibleRows(), 0); }

void Table::SetTopRow(int row) {
  if (SetIfDifferent(topRow_, std::clamp(row, 0, LastTop()))) Changed(Property::TopRow);
}

void Table::KeepCurrentShown() {
  if (current_ < 0) return;
  if (current_ < topRow_) {
    SetTopRow(current_);
  } else if (current_ >= topRow_ + VisibleRows()) {
    // Puts the row last on the page: row 25 with 10 visible gives top 16.
    SetTopRow(current_ - VisibleRows() + 1);
  }
}

void Table::Navigate(TableKey key, bool extend) {
  if (!AcceptsInput()) return;
  const int last = rowCount_ - 1;
  // One row less than a page, so that a row stays in sight as context.
  const int page = std::max(VisibleRows() - 1, 1);
  int row = current_;
  switch (key) {
    case TableKey::Up:
      row = current_ < 0 ? 0 : current_ - 1;
      break;
    case TableKey::Down:
      row = current_ < 0 ? 0 : current_ + 1;
      break;
    case TableKey::PageUp:
      row = current_ < 0 ? 0 : current_ - page;
      break;
    case TableKey::PageDown:
      row = current_ < 0 ? 0 : current_ + page;
      break;
    case TableKey::Home:
      row = 0;
      break;
    case TableKey::End:
      row = last;
      break;
  }
  // Navigated is raised even when the table is empty or the row is already at the end.
  if (rowCount_ > 0) SetCurrentRow(std::clamp(row, 0, last), extend);
  if (Navigated) Navigated(Index(), key);
}

void Table::ClickRow(int row, bool extend) {
  if (!AcceptsInput()) return;
  SetFocus();
  // Asked again because taking the focus may have changed whether the table accepts input.
  if (!AcceptsInput()) return;
  SetCurrentRow(row, extend);
  RaiseClick();
}

void Table::ClickHeader(int column) {
  if (!AcceptsInput() || column < 0 || column >= static_cast<int>(columns_.size())) return;
  if (HeaderClick) HeaderClick(Index(), column);
}

void Table::ScrollFromView(int topRow) {
  if (!AcceptsInput()) return;
  SetTopRow(topRow);
  if (Scroll) Scroll(Index());
}

}  // namespace forms
