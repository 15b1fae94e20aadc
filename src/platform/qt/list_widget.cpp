#include "platform/qt/list_widget.h"

#include <QStringList>
#include <algorithm>

#include "platform/qt/qt_text.h"

namespace qtview {

ListWidget::ListWidget(QWidget* parent) : QListWidget(parent) {
  setSortingEnabled(false);  // the model keeps the order
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);  // rows of one font: long lists lay out at once
}

bool ListWidget::ShowAddedRow(const forms::ListBox& list) {
  const int at = list.NewIndex();
  const int had = static_cast<int>(shown_.size());
  if (list.ListCount() != had + 1 || at < 0 || at > had) return false;
  // Each change of the rows comes alone, so one row more is the row the model just added; its
  // neighbours confirm that the rest stayed.
  if (at > 0 && shown_[at - 1] != list.List(at - 1)) return false;
  if (at < had && shown_[at] != list.List(at + 1)) return false;
  shown_.insert(shown_.begin() + at, list.List(at));
  insertItem(at, ToQt(list.List(at)));
  setCurrentRow(list.ListIndex());
  return true;
}

void ListWidget::ShowRows(const forms::ListBox& list) {
  if (ShowAddedRow(list)) return;
  const int wanted = list.ListCount();
  const int had = static_cast<int>(shown_.size());
  // The rows that agree at the front and at the back stay; only those between them change.
  int front = 0;
  while (front < wanted && front < had && shown_[front] == list.List(front)) ++front;
  int back = 0;
  while (back < wanted - front && back < had - front &&
         shown_[had - 1 - back] == list.List(wanted - 1 - back)) {
    ++back;
  }
  const int removed = had - front - back;
  const int added = wanted - front - back;
  if (front == 0 && back == 0) {
    clear();
  } else {
    const int retexted = std::min(removed, added);
    for (int i = 0; i < retexted; ++i) item(front + i)->setText(ToQt(list.List(front + i)));
    for (int i = retexted; i < removed; ++i) delete takeItem(front + retexted);
  }
  const int start = front == 0 && back == 0 ? 0 : front + std::min(removed, added);
  const int count = front == 0 && back == 0 ? wanted : std::max(0, added - removed);
  if (count > 0) {
    QStringList rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) rows.append(ToQt(list.List(start + i)));
    insertItems(start, rows);
  }
  shown_.assign(static_cast<size_t>(wanted), std::string());
  for (int i = 0; i < wanted; ++i) shown_[static_cast<size_t>(i)] = list.List(i);
  setCurrentRow(list.ListIndex());
}

}  // namespace qtview
