// The editor form built by the engine, shown in the real Qt view on Qt's offscreen platform and
// used from the keyboard as a person would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "form_builder.h"
#include "platform/qt/qt_view.h"

namespace editor::testing {
namespace {

class EditorInQtView : public ::testing::Test {
 protected:
  // Delete comes on top of the default Save and Quit, so all three buttons are in use.
  void SetUp() override {
    BuildForm(engine, SettingsFields());
    engine.AddDeleteAction();
    engine.KDZ_Edit().Show();
    // Qt gives keyboard focus to a widget only in an active window; without this wait Press could
    // find no focus widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.WidgetOf(engine.KDZ_Edit())));
  }
  template <class W>
  W* Widget(const forms::Control& control) {
    // Gives null when the control is shown by another class of widget than the test expects.
    return dynamic_cast<W*>(view.WidgetOf(control));
  }
  QWidget* Window() { return view.WidgetOf(engine.KDZ_Edit()); }
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    // The focus widget is looked up anew for each key, so a run of presses follows the focus as it
    // moves.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }

  // Built before the engine, which uses the view's window system, and destroyed after it.
  qtview::QtView view;
  std::vector<std::string> words;
  EditorEngine engine{view.System(), [this](const std::string& word) { words.push_back(word); }};
};

TEST_F(EditorInQtView, TheBuiltFormShowsItsFieldsWhereTheLayoutPutThem) {
  const qtview::Metrics& metrics = view.GetMetrics();
  for (int i = 0; i < 4; ++i) {
    const forms::TextBox& box = engine.EditTB()[i];
    QLineEdit* edit = Widget<QLineEdit>(box);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isVisible());
    // The layout is in twips; the view's own metrics turn it into pixels, so the test depends on
    // no fixed scale.
    EXPECT_EQ(edit->geometry(), metrics.ToPixels(box.Left(), box.Top(), box.Width(), box.Height()));
  }
  // Label 5 belongs to Auto Interval because the two empty caption rows take labels 0 and 4, and
  // the check boxes take none.
  EXPECT_EQ(Widget<QLabel>(engine.EditLBL()[5])->text(), "Auto Interval:");
  EXPECT_EQ(Widget<QCheckBox>(engine.EditChk()[2])->text(), "TX Auto Time: ");
  EXPECT_EQ(Widget<QPushButton>(engine.ActCMD()[2])->text(), "Delete");
  EXPECT_TRUE(Widget<QPushButton>(engine.ActCMD()[2])->isVisible());
  auto* window = static_cast<QMainWindow*>(Window());
  ASSERT_EQ(window->menuBar()->actions().size(), 1);
  EXPECT_EQ(window->menuBar()->actions()[0]->text(), "&File");
}

TEST_F(EditorInQtView, TabFollowsTheBuildersTabPositions) {
  // Check box 2 is the form's last row and so comes after the four text boxes, not beside the
  // other check boxes.
  std::vector<const forms::Control*> expected = {
      &engine.EditChk()[1], &engine.EditTB()[0], &engine.EditTB()[1],
      &engine.EditTB()[2],  &engine.EditTB()[3], &engine.EditChk()[2],
      &engine.ActCMD()[0],  &engine.ActCMD()[1], &engine.ActCMD()[2]};
  ASSERT_EQ(view.System().FocusedControl(), &engine.EditChk()[0]);
  EXPECT_TRUE(view.WidgetOf(engine.EditChk()[0])->hasFocus());
  for (const forms::Control* control : expected) {
    Press(Qt::Key_Tab);
    // The forms layer and Qt each keep track of the focus, and the two must agree after every Tab.
    EXPECT_EQ(view.System().FocusedControl(), control) << control->Name() << control->Index();
    EXPECT_EQ(QApplication::focusWidget(), view.WidgetOf(*control));
  }
}

TEST_F(EditorInQtView, ANumberBoxTakesDigitsOnlyAndShowsItsNormalFormWhenLeft) {
  engine.EditTB()[2].SetText("12345");
  engine.EditTB()[2].SetFocus();
  QLineEdit* port = Widget<QLineEdit>(engine.EditTB()[2]);
  ASSERT_TRUE(port->hasFocus());
  EXPECT_EQ(port->selectedText(), "12345");  // entering selects all: typing replaces
  // The minus, point, space and x are dropped, leaving 007. The zeros stay while typing and go
  // only when the box is left.
  QTest::keyClicks(port, "0-0.7 x");
  EXPECT_EQ(port->text(), "007");
  Press(Qt::Key_Tab);
  EXPECT_EQ(port->text(), "7");
  EXPECT_EQ(engine.EditTB()[2].Text(), "7");
}

TEST_F(EditorInQtView, AltFOpensTheFileMenuAndItsKeysRunTheActions) {
  Press(Qt::Key_F, Qt::AltModifier);
  // The menu opens and the action runs through Qt's event loop, so both are waited for rather than
  // checked at once.
  QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() != nullptr, 5000);
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_D);
  QTRY_COMPARE_WITH_TIMEOUT(words.size(), size_t{1}, 5000);
  EXPECT_EQ(words, (std::vector<std::string>{"Delete"}));
}

TEST_F(EditorInQtView, EscapeAndTheCloseBoxBothBecomeQuitAndTheWindowStays) {
  engine.EditTB()[0].SetFocus();
  Press(Qt::Key_Escape);
  Window()->close();
  EXPECT_EQ(words, (std::vector<std::string>{"Quit", "Quit"}));
  EXPECT_TRUE(Window()->isVisible());
  EXPECT_TRUE(engine.KDZ_Edit().Visible());
}

}  // namespace
}  // namespace editor::testing

int main(int argc, char** argv) {
  // Has to be set before QApplication is constructed, because that is when Qt chooses its platform
  // plugin. The tests need their own main since widgets cannot exist without a QApplication.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
