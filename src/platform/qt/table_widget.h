#pragma once
// The virtual table's widget: a QTableView over a QAbstractTableModel that asks the model's data
// source for the text of a cell only when it paints it. Rows are all one height, so Qt places any
// row by arithmetic and a table of millions of rows scrolls and jumps like a short one.
//
// The model is the truth: the rows' changes arrive as the model's RowsChange (rows gone at the
// front, rows new at the back) and reach Qt as rows more or fewer at the back with the others
// changed in place, which costs Qt the rows on screen however many rows there are; the current
// row, the selection and the first row shown are the model's and shown here. The operator's
// navigation keys, clicks and scrolling go to the model, which decides.

#include <QAbstractTableModel>
#include <QTableView>

#include "platform/forms/table.h"
#include "platform/qt/metrics.h"

namespace qtview {

class TableRows : public QAbstractTableModel {
 public:
  TableRows(const forms::Table& table, QObject* parent);
  int rowCount(const QModelIndex& parent) const override;
  int columnCount(const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Tells Qt of the model's last change of rows.
  void Follow();
  void FollowColumns();

 private:
  const forms::Table* table_;
  int rows_ = 0;  // the rows Qt knows of
  int columns_ = 0;
};

class TableWidget : public QTableView {
 public:
  TableWidget(forms::Table& table, const Metrics& metrics, QWidget* parent);
  void ShowRows();
  void ShowColumns();
  void ShowCurrentRow();
  void ShowTopRow();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ReportVisibleRows();

  forms::Table* table_;
  const Metrics& metrics_;
  TableRows* rows_;
  int applying_ = 0;  // the model's state is being shown: scroll reports are not the operator's
};

}  // namespace qtview
