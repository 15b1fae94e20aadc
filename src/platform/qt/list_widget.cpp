/*
 * Keeps a Qt list view in step with a model's list box without holding its text. ShowRows has
 * ListRows compare its stored hashes with the model's present rows and announce the differences,
 * then moves the selection to the model's row. Painting fetches the text from the model through
 * data. Both steps run with following_ set, so that selection changes Qt reports meanwhile can be
 * told from the operator's.
 */
#include "platform/qt/list_widget.h"

#include <QItemSelectionModel>
#include <functional>

#include "platform/qt/qt_text.h"

namespace qtview {
namespace {

std::uint64_t Fingerprint(const std::string& text) { return std::hash<std::string>{}(text); }

}  // namespace

QString ShownRowText(std::string_view ansi) {
  if (ansi.size() <= kLongestShownRow) return ToQt(ansi);
  return ToQt(ansi.substr(0, kLongestShownRow)) + QChar(0x2026);
}

ListRows::ListRows(const forms::ListBox& list, QObject* parent)
    : QAbstractListModel(parent), list_(&list) {}

// Counts the rows announced to Qt, not the model's: Qt must see the old count until a begin/end
// pair reports the change.
int ListRows::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant ListRows::data(const QModelIndex& index, int role) const {
  // The model may already have fewer rows than Qt knows of, until Follow has run; such rows paint
  // empty.
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= list_->ListCount()) return {};
  return ShownRowText(list_->List(index.row()));
}

// The short path for one added row hashes at most three rows instead of the whole list. With 5
// rows known, 6 in the model and NewIndex 2, old row 1 must equal row 1 and old row 2 must equal
// row 3.
bool ListRows::FollowAddedRow() {
  const int at = list_->NewIndex();
  const int had = static_cast<int>(shown_.size());
  if (list_->ListCount() != had + 1 || at < 0 || at > had) return false;
  // Each change of the rows comes alone, so one row more is the row the model just added; its
  // neighbours confirm that the rest stayed.
  if (at > 0 && shown_[at - 1] != Fingerprint(list_->List(at - 1))) return false;
  if (at < had && shown_[at] != Fingerprint(list_->List(at + 1))) return false;
  beginInsertRows({}, at, at);
  shown_.insert(shown_.begin() + at, Fingerprint(list_->List(at)));
  endInsertRows();
  return true;
}

void ListRows::Follow() {
  if (FollowAddedRow()) return;
  const int wanted = list_->ListCount();
  const int had = static_cast<int>(shown_.size());
  std::vector<std::uint64_t> now(static_cast<size_t>(wanted));
  for (int i = 0; i < wanted; ++i) now[static_cast<size_t>(i)] = Fingerprint(list_->List(i));
  // The rows that agree at the front and at the back stay; only those between them change.
  int front = 0;
  while (front < wanted && front < had && shown_[front] == now[front]) ++front;
  // Bounded by what the front left over, so no row counts twice: from "a a" to "a a a" front is 2,
  // back 0, and one row is added at 2.
  int back = 0;
  while (back < wanted - front && back < had - front &&
         shown_[had - 1 - back] == now[wanted - 1 - back]) {
    ++back;
  }
  const int removed = had - front - back;
  const int added = wanted - front - back;
  // With nothing in common a reset is simpler; a single row replaced by another still goes out as
  // a retexted row.
  if (front == 0 && back == 0 && (removed > 1 || added > 1)) {
    beginResetModel();
    shown_ = std::move(now);
    endResetModel();
    return;
  }
  // From A B C D to A X D, front and back are 1, removed 2, added 1: row 1 is retexted, then row 2
  // removed.
  const int retexted = std::min(removed, added);
  if (retexted > 0) {
    std::copy(now.begin() + front, now.begin() + front + retexted, shown_.begin() + front);
    emit dataChanged(index(front), index(front + retexted - 1), {Qt::DisplayRole});
  }
  if (removed > retexted) {
    beginRemoveRows({}, front + retexted, front + removed - 1);
    shown_.erase(shown_.begin() + front + retexted, shown_.begin() + front + removed);
    endRemoveRows();
  } else if (added > retexted) {
    beginInsertRows({}, front + retexted, front + added - 1);
    shown_.insert(shown_.begin() + front + retexted, now.begin() + front + retexted,
                  now.begin() + front + added);
    endInsertRows();
  }
}

ListWidget::ListWidget(const forms::ListBox& list, QWidget* parent)
    : QListView(parent), list_(&list), rows_(new ListRows(list, this)) {
  // Also creates the selection model that ShowCurrentRow uses. The view does not own its model;
  // rows_ goes with the widget as its child.
  setModel(rows_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);  // rows of one font: long lists lay out at once
}

void ListWidget::ShowRows() {
  following_ = true;
  rows_->Follow();
  following_ = false;
  ShowCurrentRow();
}

void ListWidget::ShowCurrentRow() {
  following_ = true;
  selectionModel()->setCurrentIndex(rows_->index(list_->ListIndex()),
                                    QItemSelectionModel::ClearAndSelect);
  following_ = false;
}

}  // namespace qtview
