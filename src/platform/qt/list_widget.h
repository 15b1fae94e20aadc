#pragma once
// The list box's widget: a list view that reads the model's rows only to paint them, so that a
// list of millions of rows costs the view a few bytes a row. It keeps a fingerprint of each row it
// has told Qt of, so that a change of the model's rows reaches Qt as the rows that differ: one
// added, removed or retexted row keeps the place of every other row, the selection and the scroll
// position.

#include <QAbstractListModel>
#include <QListView>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/forms/controls.h"

namespace qtview {

// At most this many bytes of a row are shown, a "…" standing for the rest: more is never seen in
// a list row, and every paint of a row lays its text out afresh.
inline constexpr std::size_t kLongestShownRow = 4096;
QString ShownRowText(std::string_view ansi);

class ListRows : public QAbstractListModel {
 public:
  ListRows(const forms::ListBox& list, QObject* parent);
  int rowCount(const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Tells Qt how the model's rows differ from the rows it was last told of.
  void Follow();

 private:
  bool FollowAddedRow();
  const forms::ListBox* list_;
  std::vector<std::uint64_t> shown_;  // a fingerprint of each row Qt knows of
};

class ListWidget : public QListView {
 public:
  ListWidget(const forms::ListBox& list, QWidget* parent);
  // Brings rows and selection in line with the model.
  void ShowRows();
  // Makes the model's selected row the current and only selected row; none for -1.
  void ShowCurrentRow();
  int CurrentRow() const { return currentIndex().row(); }
  // True while the widget itself moves its current row to follow the model: Qt then reports
  // changes the model did not ask for (it moves the current row off a row that goes, for one).
  bool Following() const { return following_; }

 private:
  const forms::ListBox* list_;
  ListRows* rows_;
  bool following_ = false;
};

}  // namespace qtview
