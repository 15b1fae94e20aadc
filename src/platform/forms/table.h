#pragma once
// A virtual table: rows of text cells that the table does not hold. A data source gives the text
// of a cell when a view asks, and a view asks only for the rows it shows, so a table of ten
// million rows costs what its few visible rows cost. Every row has the same height.
//
// The owner tells the table how its rows changed: rows that left at the front and rows added at
// the back (a log that keeps its newest rows), or a new set of rows altogether. The current row,
// the selection and the first row shown are the table's own state, which the view mirrors; they
// are row positions, and move with the rows when rows leave at the front.
//
// The selection is the rows from the anchor to the current row. The operator moves the current
// row with the navigation keys (a view or a driver hands them to Navigate), clicks a row, or
// scrolls; printable keys and Ctrl+letters reach KeyPress as on every control.

#include <functional>
#include <string>
#include <vector>

#include "platform/forms/control.h"

namespace forms {

// Asked only for rows a view shows, on the GUI's thread.
class TableSource {
 public:
  virtual ~TableSource() = default;
  // The text of one cell, ANSI; row and column are within the table's counts.
  virtual std::string CellText(int row, int column) const = 0;
};

struct TableColumn {
  std::string title;  // ANSI
  Twips width = 0;
  bool operator==(const TableColumn&) const = default;
};

enum class TableKey { Up, Down, PageUp, PageDown, Home, End };

// How the rows changed last, for a view to follow without asking for every row again.
struct RowsChange {
  enum class Kind { Reset, Shift };
  Kind kind = Kind::Reset;
  int removedAtFront = 0;  // Shift: rows gone from the front
  int addedAtBack = 0;     // Shift: rows new at the back
};

// The height of a row, header included, when no view has measured the table's rows.
inline constexpr Twips kTableRowHeight = 240;

class Table : public Control {
 public:
  using KeyHandler = std::function<void(int index, TableKey key)>;

  Table(Form& owner, std::string name, int index)
      : Control(owner, ControlKind::Table, name, index) {}

  // --- Contents ---------------------------------------------------------------------------------
  // The source must outlive the table or be replaced first; null shows no cell text.
  const TableSource* Source() const { return source_; }
  void SetSource(const TableSource* source);
  const std::vector<TableColumn>& Columns() const { return columns_; }
  void SetColumns(std::vector<TableColumn> columns);

  int RowCount() const { return rowCount_; }
  // Rows that are all new: no current row, no selection, the first row at the top.
  void ResetRows(int count);
  // removed rows left at the front, then added rows came at the back. The current row, the
  // anchor and the first row shown move with their rows; a current row that left is no row.
  void ShiftRows(int removed, int added);
  const RowsChange& LastRowsChange() const { return lastChange_; }

  // --- Current row and selection ----------------------------------------------------------------
  int CurrentRow() const { return current_; }  // -1: none
  int AnchorRow() const { return anchor_; }
  // The selected rows, first and last; both -1 without a current row.
  int SelectionFirst() const;
  int SelectionLast() const;
  // Makes `row` current (brought within the rows; -1 for none) and shows it, scrolling as
  // little as needed. With extend the anchor stays and the selection grows or shrinks to it;
  // otherwise the selection is the row alone. Raises RowChange when the current row changed.
  void SetCurrentRow(int row, bool extend = false);

  // --- Scrolling --------------------------------------------------------------------------------
  int TopRow() const { return topRow_; }
  // Brought within 0 to the last top that still fills a page.
  void SetTopRow(int row);
  // The rows a page shows: as the view measured them, else from the height.
  int VisibleRows() const;
  void SetVisibleRowsFromView(int rows);

  // Raised when the current row changes (not when rows leave in front of it).
  Handler RowChange;
  // Raised after the operator scrolled the table by wheel or scroll bar.
  Handler Scroll;
  // Raised after a navigation key moved the current row (or found no row to move to).
  KeyHandler Navigated;
  // Raised when the operator clicks a column's head, with the column; a table without the
  // handler has heads that take no click.
  std::function<void(int index, int column)> HeaderClick;

  // --- Input, as the operator gives it ----------------------------------------------------------
  void Navigate(TableKey key, bool extend = false);
  // A click on a row: focus, the row current (extend: Shift held), then Click.
  void ClickRow(int row, bool extend = false);
  // The view scrolled on the operator's behalf.
  void ScrollFromView(int topRow);
  // A click on the head of a column.
  void ClickHeader(int column);

 private:
  int LastTop() const;
  void KeepCurrentShown();

  const TableSource* source_ = nullptr;
  std::vector<TableColumn> columns_;
  int rowCount_ = 0;
  RowsChange lastChange_;
  int current_ = -1;
  int anchor_ = -1;
  int topRow_ = 0;
  int viewRows_ = 0;  // 0: not measured by a view
};

}  // namespace forms
