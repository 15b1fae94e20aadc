#pragma once
// The list box's widget. It remembers the rows it shows, so that a change of the model's rows
// touches only the rows that differ: one added, removed or retexted row in a list of many
// thousands costs a comparison of texts, not a refill.

#include <QListWidget>
#include <string>
#include <vector>

#include "platform/forms/controls.h"

namespace qtview {

class ListWidget : public QListWidget {
 public:
  explicit ListWidget(QWidget* parent);
  // Brings rows and selection in line with the model.
  void ShowRows(const forms::ListBox& list);

 private:
  bool ShowAddedRow(const forms::ListBox& list);
  std::vector<std::string> shown_;  // ANSI, as the model held them when last shown
};

}  // namespace qtview
