#include "platform/qt/table_widget.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <optional>

#include "platform/qt/list_widget.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/reentry_scope.h"

namespace qtview {
namespace {

std::optional<forms::TableKey> NavigationKey(int key) {
  switch (key) {
    case Qt::Key_Up:
      return forms::TableKey::Up;
    case Qt::Key_Down:
      return forms::TableKey::Down;
    case Qt::Key_PageUp:
      return forms::TableKey::PageUp;
    case Qt::Key_PageDown:
      return forms::TableKey::PageDown;
    case Qt::Key_Home:
      return forms::TableKey::Home;
    case Qt::Key_End:
      return forms::TableKey::End;
    default:
      return std::nullopt;
  }
}

}  // namespace

// --- The rows as Qt sees them --------------------------------------------------------------------

TableRows::TableRows(const forms::Table& table, QObject* parent)
    : QAbstractTableModel(parent),
      table_(&table),
      rows_(table.RowCount()),
      columns_(static_cast<int>(table.Columns().size())) {}

int TableRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TableRows::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant TableRows::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || table_->Source() == nullptr ||
      index.row() >= table_->RowCount() || index.column() >= columns_) {
    return {};
  }
  return ShownRowText(table_->Source()->CellText(index.row(), index.column()));
}

QVariant TableRows::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
      section >= columns_) {
    return {};
  }
  return ToQt(table_->Columns()[static_cast<std::size_t>(section)].title);
}

void TableRows::Follow() {
  const forms::RowsChange& change = table_->LastRowsChange();
  const int wanted = table_->RowCount();
  const bool shift = change.kind == forms::RowsChange::Kind::Shift &&
                     change.removedAtFront < rows_ &&
                     rows_ - change.removedAtFront + change.addedAtBack == wanted;
  if (!shift) {
    beginResetModel();
    rows_ = wanted;
    endResetModel();
    return;
  }
  // Rows gone at the front shift every row after them by as many places. Told as that removal,
  // Qt would move the place of each of a million rows; told as the rows at the back that are
  // more or fewer, and the rest changed in place, it repaints the rows on screen and no more.
  // The current row, the selection and the first row shown are the model's and shown after.
  const int more = wanted - rows_;
  if (more > 0) {
    beginInsertRows({}, rows_, wanted - 1);
    rows_ = wanted;
    endInsertRows();
  } else if (more < 0) {
    beginRemoveRows({}, wanted, rows_ - 1);
    rows_ = wanted;
    endRemoveRows();
  }
  if (change.removedAtFront > 0 && rows_ > 0 && columns_ > 0) {
    emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1), {Qt::DisplayRole});
  }
}

void TableRows::FollowColumns() {
  beginResetModel();
  columns_ = static_cast<int>(table_->Columns().size());
  rows_ = table_->RowCount();
  endResetModel();
}

// --- The widget ------------------------------------------------------------------------------

TableWidget::TableWidget(forms::Table& table, const Metrics& metrics, QWidget* parent)
    : QTableView(parent), table_(&table), metrics_(metrics), rows_(new TableRows(table, this)) {
  setModel(rows_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  setWordWrap(false);
  setShowGrid(false);
  setAutoScroll(false);
  setCornerButtonEnabled(false);
  // A row a scroll step: the scroll bar's value is the first row shown, as the model keeps it.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Every row one height, never measured per row: placing a row is arithmetic.
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
  horizontalHeader()->setStretchLastSection(true);
  // The heads take clicks only where the model listens for them (a table sorted by its columns).
  horizontalHeader()->setSectionsClickable(static_cast<bool>(table.HeaderClick));
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int section) { table_->ClickHeader(section); });
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setFocusPolicy(Qt::NoFocus);
  // Only the operator's own use of the scroll bar (drag, arrows, wheel) scrolls the model;
  // the bar also moves when rows come and go, and that is nobody's scrolling.
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int) {
    if (applying_ == 0) table_->ScrollFromView(verticalScrollBar()->sliderPosition());
  });
  ShowColumns();
}

void TableWidget::ShowRows() {
  {
    const ReentryScope scope(applying_);
    rows_->Follow();
    // The scroll bar's range follows the rows at once, so the first row shown can be set now.
    updateGeometries();
  }
  ShowCurrentRow();
  ShowTopRow();
}

void TableWidget::ShowColumns() {
  const ReentryScope scope(applying_);
  rows_->FollowColumns();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
  const auto& columns = table_->Columns();
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].width > 0) {
      setColumnWidth(static_cast<int>(c), metrics_.ToPixelsX(columns[c].width));
    }
  }
  updateGeometries();
  ShowCurrentRow();
  ShowTopRow();
  ReportVisibleRows();
}

void TableWidget::ShowCurrentRow() {
  const ReentryScope scope(applying_);
  QItemSelectionModel* selection = selectionModel();
  const int current = table_->CurrentRow();
  const int columns = rows_->columnCount({});
  if (current < 0 || current >= rows_->rowCount({}) || columns == 0) {
    selection->clear();
    return;
  }
  const QItemSelection rows(rows_->index(table_->SelectionFirst(), 0),
                            rows_->index(table_->SelectionLast(), columns - 1));
  selection->setCurrentIndex(rows_->index(current, 0), QItemSelectionModel::NoUpdate);
  selection->select(rows, QItemSelectionModel::ClearAndSelect);
}

void TableWidget::ShowTopRow() {
  const ReentryScope scope(applying_);
  verticalScrollBar()->setValue(table_->TopRow());
}

void TableWidget::ReportVisibleRows() {
  const int rowHeight = std::max(verticalHeader()->defaultSectionSize(), 1);
  table_->SetVisibleRowsFromView(std::max(viewport()->height() / rowHeight, 1));
}

void TableWidget::keyPressEvent(QKeyEvent* event) {
  if (const auto key = NavigationKey(event->key())) {
    table_->Navigate(*key, event->modifiers().testFlag(Qt::ShiftModifier));
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
    horizontalScrollBar()->triggerAction(event->key() == Qt::Key_Left
                                             ? QAbstractSlider::SliderSingleStepSub
                                             : QAbstractSlider::SliderSingleStepAdd);
    event->accept();
    return;
  }
  // Everything else has been to the model already (characters, Ctrl+letters); Qt's own search
  // by typed letters would move the current row past the model.
  QWidget::keyPressEvent(event);
}

void TableWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) return;
  table_->ClickRow(index.row(), event->modifiers().testFlag(Qt::ShiftModifier));
}

void TableWidget::mouseMoveEvent(QMouseEvent*) {
  // No selection by dragging: the selection is the model's, made by clicks and keys.
}

void TableWidget::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  ReportVisibleRows();
}

}  // namespace qtview
