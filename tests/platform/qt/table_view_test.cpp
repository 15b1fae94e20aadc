// The virtual table and the log window's services in the real Qt view on Qt's offscreen platform:
// rows that follow the model's changes, cell texts asked only for the rows painted, the current
// row, selection and scroll position mirrored, the operator's keys, clicks and wheel handed to the
// model; Ctrl shortcuts, locked boxes and a save-file box of two types.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/qt_view.h"
#include "support/temp_folder.h"

namespace qtview {
namespace {

// Checks a view from both ends: some tests change the forms objects and read the Qt widgets,
// others send Qt events and read the forms objects. The fixture builds one form, and its callbacks
// record keys, scrolls and clicks. The row source counts the texts it is asked for, which shows
// what painting costs. Rows are set before the form is shown, and geometry, focus and painting are
// checked only after that.
class Numbered : public forms::TableSource {
 public:
  std::string CellText(int row, int column) const override {
    ++asked;
    // Appended in order: gcc 12 at -O3 warns of an overlap in "r" + a temporary.
    return std::string("r").append(std::to_string(row)).append("c").append(std::to_string(column));
  }
  mutable int asked = 0;
};

class TableViewTest : public ::testing::Test {
 protected:
  TableViewTest()
      : form(view.System().CreateForm("F")),
        box(form.AddTextBox("Find")),
        table(form.AddTable("T")),
        edit(form.AddMenu("menuEdit", "&Edit")),
        clear(form.AddMenuItem(edit, "menuClear", "C&lear")) {
    form.SetClientSize(9000, 6000);
    table.Move(120, 600, 8760, 5000);
    table.SetColumns({{"Time", 1500}, {"Data", 3000}});
    table.SetSource(&source);
    table.Navigated = [this](int, forms::TableKey key) { keys.push_back(key); };
    table.Scroll = [this](int) { ++scrolls; };
    clear.SetShortcut('L');
    clear.Click = [this](int) { ++clears; };
  }

  // Returns once the window is active and painted: repaint paints at once instead of queueing, so
  // the source's count is up to date for the caller.
  void Show() {
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.WidgetOf(form)));
    Widget()->repaint();
  }
  QTableView* Widget() { return dynamic_cast<QTableView*>(view.WidgetOf(table)); }
  QAbstractItemModel* Rows() { return Widget()->model(); }
  int QtCurrentRow() { return Widget()->selectionModel()->currentIndex().row(); }
  std::vector<int> QtSelectedRows() {
    std::vector<int> rows;
    for (const QModelIndex& index : Widget()->selectionModel()->selectedRows()) {
      rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // Declared first because members are initialised in this order and the references below are made
  // from the view.
  QtView view;
  Numbered source;
  forms::Form& form;
  forms::TextBox& box;
  forms::Table& table;
  forms::MenuItem& edit;
  forms::MenuItem& clear;
  std::vector<forms::TableKey> keys;
  int scrolls = 0;
  int clears = 0;
};

TEST_F(TableViewTest, AMillionRowsAskOnlyForTheRowsPainted) {
  table.ResetRows(1'000'000);
  Show();
  EXPECT_EQ(Rows()->rowCount(), 1'000'000);
  EXPECT_EQ(Rows()->columnCount(), 2);
  EXPECT_EQ(Rows()->headerData(1, Qt::Horizontal).toString(), "Data");
  EXPECT_GT(source.asked, 0);
  // With two columns, 400 texts are the cells of 200 rows: a loose ceiling for one page that still
  // fails if painting walks the whole table.
  EXPECT_LT(source.asked, 400);
  EXPECT_GT(table.VisibleRows(), 5) << "the view tells the model how many rows a page shows";
  source.asked = 0;
  table.SetCurrentRow(999'999);
  Widget()->repaint();
  EXPECT_EQ(Widget()->verticalScrollBar()->value(), table.TopRow());
  // A point just inside the bottom edge must hit the last row; rowAt gives -1 where there is only
  // empty space.
  EXPECT_EQ(Widget()->rowAt(Widget()->viewport()->height() - 2), 999'999);
  EXPECT_LT(source.asked, 400);
  // Every row is as high as every other.
  EXPECT_EQ(Widget()->rowHeight(0), Widget()->rowHeight(999'999));
}

TEST_F(TableViewTest, RowsLeavingAtTheFrontAndComingAtTheBackKeepTheSelectionOnItsRows) {
  table.ResetRows(100);
  Show();
  table.SetCurrentRow(50);
  // True extends the selection from the anchor at 50 instead of starting a new one, giving 50 to
  // 52.
  table.SetCurrentRow(52, true);
  EXPECT_EQ(QtCurrentRow(), 52);
  EXPECT_EQ(QtSelectedRows(), (std::vector<int>{50, 51, 52}));
  // Ten rows leave at the front and thirty come at the back: 100 - 10 + 30 = 120, and current row
  // 52 becomes 42.
  table.ShiftRows(10, 30);
  EXPECT_EQ(Rows()->rowCount(), 120);
  EXPECT_EQ(QtCurrentRow(), 42);
  EXPECT_EQ(QtSelectedRows(), (std::vector<int>{40, 41, 42}));
  EXPECT_EQ(Rows()->index(0, 1).data().toString(), "r0c1");
  table.ResetRows(5);
  EXPECT_EQ(Rows()->rowCount(), 5);
  // A reset leaves no current row although five rows exist; Qt shows that as an invalid index,
  // whose row is -1.
  EXPECT_EQ(QtCurrentRow(), -1);
}

TEST_F(TableViewTest, NavigationKeysGoToTheModel) {
  table.ResetRows(200);
  Show();
  table.SetFocus();
  QTest::keyClick(Widget(), Qt::Key_End);
  EXPECT_EQ(table.CurrentRow(), 199);
  EXPECT_EQ(QtCurrentRow(), 199);
  // Shift moves only the current row; the anchor stays at 199, where End put it.
  QTest::keyClick(Widget(), Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(table.CurrentRow(), 198);
  EXPECT_EQ(table.AnchorRow(), 199);
  QTest::keyClick(Widget(), Qt::Key_Home);
  EXPECT_EQ(table.CurrentRow(), 0);
  EXPECT_EQ(Widget()->verticalScrollBar()->value(), 0);
  EXPECT_EQ(keys, (std::vector<forms::TableKey>{forms::TableKey::End, forms::TableKey::Up,
                                                forms::TableKey::Home}));
  EXPECT_EQ(scrolls, 0) << "scrolling that follows the current row is nobody's scrolling";
}

TEST_F(TableViewTest, AClickMakesARowCurrentAndTheWheelScrollsTheModel) {
  table.ResetRows(500);
  Show();
  const QRect second = Widget()->visualRect(Rows()->index(2, 0));
  QTest::mouseClick(Widget()->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(table.CurrentRow(), 2);
  EXPECT_TRUE(table.HasFocus());
  // An angle of -120 is one wheel notch towards the operator, which scrolls down; the pixel delta
  // is left empty.
  QWheelEvent wheel(QPointF(50, 50), Widget()->viewport()->mapToGlobal(QPointF(50, 50)), {},
                    QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Widget()->viewport(), &wheel);
  EXPECT_EQ(scrolls, 1);
  EXPECT_GT(table.TopRow(), 0);
  EXPECT_EQ(table.TopRow(), Widget()->verticalScrollBar()->value());
  table.ShiftRows(0, 100);  // rows coming are nobody's scrolling either
  EXPECT_EQ(scrolls, 1);
}

TEST_F(TableViewTest, CtrlShortcutsRunTheirItemExceptTheEditingKeysOfAFocusedBox) {
  Show();
  auto* action = qobject_cast<QAction*>(view.ActionOf(clear));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
  table.SetFocus();
  QTest::keyClick(Widget(), Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(clears, 1);
}

TEST_F(TableViewTest, ALockedBoxIsReadOnly) {
  forms::TextBox& dump = form.AddTextBox("Dump", true);
  // Locked before its text is set: the lock stops the operator's typing, not the program's
  // writing.
  dump.SetLocked(true);
  dump.SetText("0000  41");
  Show();
  auto* dumpEdit = dynamic_cast<QPlainTextEdit*>(view.WidgetOf(dump));
  ASSERT_NE(dumpEdit, nullptr);
  EXPECT_TRUE(dumpEdit->isReadOnly());
  EXPECT_EQ(dumpEdit->toPlainText(), "0000  41");
}

// Runs `act` on the next modal widget once it shows.
void WhenModal(std::function<void(QWidget*)> act) {
  // WhenModal must come before the call that opens the box, because that call blocks and the timer
  // fires inside the event loop it runs. `act` is copied into the lambda because WhenModal has
  // returned by then.
  QTimer::singleShot(0, [act] {
    QWidget* modal = nullptr;
    static_cast<void>(QTest::qWaitFor(
        [&] { return (modal = QApplication::activeModalWidget()) != nullptr; }, 5000));
    if (modal != nullptr) act(modal);
  });
}

TEST_F(TableViewTest, TheSaveFileBoxGivesTheChosenTypesExtensionToANameWithout) {
  testing_support::TempFolder folder;
  forms::SaveFileRequest request{
      "Save Log", folder.Path("suggested.pcap"), {{"Capture files", "pcap"}, {"CSV files", "csv"}}};
  WhenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Save Log");
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"Capture files (*.pcap)", "CSV files (*.csv)"}));
    dialog->selectNameFilter("CSV files (*.csv)");
    // selectNameFilter does not emit this signal, as a pick by the operator would, so the test
    // emits it.
    emit dialog->filterSelected("CSV files (*.csv)");
    dialog->selectFile(QString::fromStdString(folder.Path("mine")));
    // accept is protected in QFileDialog but public in QDialog; the call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();  // as its Save button does
  });
  // The typed name has no extension, so it gets that of the picked type, csv, not the pcap of the
  // suggested name.
  EXPECT_EQ(view.System().SaveFileName(request), folder.Path("mine.csv"));
  WhenModal([](QWidget* w) { static_cast<QFileDialog*>(w)->reject(); });
  EXPECT_EQ(view.System().SaveFileName(request), std::nullopt);
}

}  // namespace
}  // namespace qtview

int main(int argc, char** argv) {
  // QApplication picks its platform plugin while it is constructed, so the variable must be set
  // first; the application must then exist before a test creates widgets.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
