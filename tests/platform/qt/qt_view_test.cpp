// The real Qt view on Qt's offscreen platform: what the model builds shows as widgets, and what
// the operator does arrives through the model's handlers.

#include "platform/qt/qt_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/list_widget.h"
#include "platform/qt/plot_widget.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/tick_timer.h"
#include "support/temp_folder.h"

namespace qtview {
namespace {

using TempDir = QTemporaryDir;

// Builds forms in the model, shows them through a real view and compares the resulting Qt widgets,
// dialogs and timers with what the model asked for; the other way round, it sends Qt events and
// checks the model's values and handlers. Tests on this fixture follow one path: ShownForm creates
// a form, the test adds controls, ShowAndWait puts it on screen, and Widget leads from a model
// control to its widget. The model measures in twips and Qt in pixels, with Metrics converting
// between them. Calls that open a modal box block, so WhenModal has to queue the answer
// beforehand. The plain tests of axis tops, tick timer and text conversion need no form.
class QtViewTest : public ::testing::Test {
 protected:
  // The view must stay the first member: ws and metrics below are references taken from it during
  // construction, and members are initialised in the order they are declared.
  QtView view;
  forms::WindowSystem& ws = view.System();
  const Metrics& metrics = view.GetMetrics();
  std::vector<std::string> events;

  // Creates the form without showing it, so that a test can still add menus, controls and handlers
  // before ShowAndWait. The client area is fixed at 5865 by 5310 twips, numbers that several tests
  // repeat in their expectations; change them together.
  forms::Form& ShownForm(const std::string& caption) {
    forms::Form& form = ws.CreateForm("F");
    form.SetCaption(caption);
    form.SetClientSize(5865, 5310);
    return form;
  }
  // Waits for the window to be active, not just visible, because key and focus checks depend on an
  // active window. It returns void since ASSERT_ macros can only be used in such functions; a
  // failed wait ends this helper, not the calling test.
  void ShowAndWait(forms::Form& form) {
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.WidgetOf(form)));
  }
  // The text a list widget shows in the row.
  static QString RowText(const QListView& list, int row) {
    return list.model()->index(row, 0).data().toString();
  }
  // Gives null both when the view has no widget for the control and when the widget is of another
  // class, so the requested type is itself part of what a test checks.
  template <class W>
  W* Widget(const forms::Control& control) {
    return dynamic_cast<W*>(view.WidgetOf(control));
  }
  // Converts the model's place and size together in one call, which yields the rectangle a
  // widget's geometry() is compared with.
  QRect Pixels(const forms::Control& c) const {
    return metrics.ToPixels(c.Left(), c.Top(), c.Width(), c.Height());
  }
  // Takes over the control's focus handlers, replacing what was set before. The name is captured
  // by value because the handlers run long after this call returns, and both write to the shared
  // events list, so the order across several controls can be read from it.
  void Record(forms::Control& c, const std::string& name) {
    c.GotFocus = [this, name](int) { events.push_back(name + ".Got"); };
    c.LostFocus = [this, name](int) { events.push_back(name + ".Lost"); };
  }
};

TEST_F(QtViewTest, AFormBuiltThroughTheModelShowsAsWidgetsWithItsGeometryAndTexts) {
  // Model texts hold one byte per character: 0xe9 here is é, which is the two bytes 0xc3 0xa9 in
  // the UTF-8 literal the window title is compared with below.
  forms::Form& form = ShownForm("Pellow \xe9t\xe9");
  forms::Label& label = form.AddLabel("ParmLbl");
  label.Move(240, 120, 5295, 855);
  // A bare carriage return is the model's line break in a caption; the label must show it as a
  // line feed, as the comparison after showing expects.
  label.SetCaption("UDP Client\rThis IP: \rPort: 0");
  forms::CommandButton& send = form.AddButton("TXcmd");
  send.Move(120, 2760, 1935, 375);
  send.SetCaption("Send :");
  // The second argument makes the box multi-line, and the view then uses a QPlainTextEdit; boxes
  // added without it show as a QLineEdit. Casting to the wrong one of the two through Widget gives
  // null.
  forms::TextBox& box = form.AddTextBox("TXtb", true);
  box.Move(120, 3240, 5535, 1815);
  box.SetText("Type Data to Send Here\r\n");
  forms::MenuItem& exit = form.AddMenu("MenuExit", "E&xit");
  form.AddMenuItem(exit, "MenuExitConfirm", "&Confirm");
  form.AddMenu("menuSetupSys", "&Setup");
  ShowAndWait(form);

  auto* window = static_cast<QMainWindow*>(view.WidgetOf(form));
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Pellow \xc3\xa9t\xc3\xa9"));
  // The size is checked on the central widget, not on the window: the menu bar takes its height in
  // addition, so the model's 5310 twips remain entirely for the controls.
  EXPECT_EQ(window->centralWidget()->size(),
            QSize(metrics.ToPixelsX(5865), metrics.ToPixelsY(5310)))
      << "the client area lies below the menu bar";
  EXPECT_NE(form.NativeHandle(), 0u);
  EXPECT_EQ(Widget<QLabel>(label)->geometry(), Pixels(label));
  EXPECT_EQ(Widget<QLabel>(label)->text(), "UDP Client\nThis IP: \nPort: 0");
  EXPECT_EQ(Widget<QPushButton>(send)->geometry(), Pixels(send));
  EXPECT_EQ(Widget<QPushButton>(send)->text(), "Send :");
  EXPECT_EQ(Widget<QPlainTextEdit>(box)->toPlainText(), "Type Data to Send Here\n");
  EXPECT_EQ(Widget<QPlainTextEdit>(box)->geometry(), Pixels(box));
  QList<QAction*> bar = window->menuBar()->actions();
  ASSERT_EQ(bar.size(), 2);
  EXPECT_EQ(bar[0]->text(), "E&xit");
  ASSERT_NE(bar[0]->menu(), nullptr);
  EXPECT_EQ(bar[1]->menu(), nullptr) << "a bar entry without items is a command";

  // From here on the form is already on screen, so these changes must reach the existing widgets
  // and not merely be picked up when they are created.
  label.SetCaption("Ready");
  EXPECT_EQ(Widget<QLabel>(label)->text(), "Ready");
  send.SetVisible(false);
  EXPECT_FALSE(Widget<QPushButton>(send)->isVisible());
}

// A form that waits for a command (the editor, the picker, the log...) costs no window until it
// first shows; what it took on meanwhile shows with it.
TEST_F(QtViewTest, AFormGetsItsWindowWhenItFirstShows) {
  // Counts main windows among the top-level widgets. Menus and other popups are top-level widgets
  // too, and the cast leaves them out.
  const auto windows = [] {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMainWindow*>(widget) != nullptr) ++count;
    }
    return count;
  };
  // Taken as a baseline because the application is shared by the whole run; the checks compare
  // with this count and assume nothing about windows that exist already.
  const int before = windows();
  forms::Form& form = ShownForm("Waiting");
  forms::MenuItem& file = form.AddMenu("menuFile", "&File");
  // The shortcut is given as a bare letter and becomes Ctrl plus that letter, so 'Q' has to arrive
  // as Ctrl+Q. It is set before any window exists, as are the menus and the final caption.
  form.AddMenuItem(file, "menuQuit", "&Quit").SetShortcut('Q');
  form.SetCaption("Shown");
  EXPECT_EQ(windows(), before) << "no window before the form first shows";
  ShowAndWait(form);
  EXPECT_EQ(windows(), before + 1);
  auto* window = static_cast<QMainWindow*>(view.WidgetOf(form));
  EXPECT_EQ(window->windowTitle(), "Shown");
  EXPECT_EQ(window->centralWidget()->size(),
            QSize(metrics.ToPixelsX(5865), metrics.ToPixelsY(5310)));
  const QList<QAction*> bar = window->menuBar()->actions();
  ASSERT_EQ(bar.size(), 1);
  ASSERT_NE(bar[0]->menu(), nullptr);
  ASSERT_EQ(bar[0]->menu()->actions().size(), 1);
  EXPECT_EQ(bar[0]->menu()->actions()[0]->text(), "&Quit");
  EXPECT_EQ(bar[0]->menu()->actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// A window smaller than its form's content minimum scrolls over the whole of it; one at least as
// large shows its client as ever, with no bar.
TEST_F(QtViewTest, AWindowSmallerThanItsContentScrollsToTheRestAndOneAsLargeDoesNot) {
  // The minimum is the least area the content needs, in twips, with 0 for no demand. It equals the
  // client in the second case, which pins down the boundary: scrolling starts above the client
  // size, not at it.
  struct Case {
    const char* what;
    forms::Twips minimumWidth, minimumHeight;
    bool scrolls;
  };
  for (const Case& c :
       {Case{"no minimum", 0, 0, false}, Case{"the client's own", 5865, 5310, false},
        Case{"taller than the client", 0, 9000, true},
        Case{"wider and taller", 9000, 9000, true}}) {
    SCOPED_TRACE(c.what);
    forms::Form& form = ShownForm("Content");
    form.SetContentMinimum(c.minimumWidth, c.minimumHeight);
    forms::Label& last = form.AddLabel("LastLbl");
    // Puts the label near the bottom of whichever is larger, the minimum or the client. With a
    // minimum of 9000 it spans 8600 to 8855, far below the 5310 visible; with no minimum it spans
    // 4910 to 5165 and is in view at once.
    last.Move(120, std::max<forms::Twips>(c.minimumHeight, 5310) - 400, 1200, 255);
    ShowAndWait(form);
    auto* window = static_cast<QMainWindow*>(view.WidgetOf(form));
    const QSize client(metrics.ToPixelsX(5865), metrics.ToPixelsY(5310));
    EXPECT_EQ(window->centralWidget()->size(), client) << "the window's client area stays";
    auto* area = window->centralWidget()->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->size(), client) << "no foot band: the scrolling area is the client";
    // The label's parent is the widget that scrolls inside the area, which is why the label can
    // keep its model coordinates as geometry even where these lie outside the window.
    QWidget* content = Widget<QLabel>(last)->parentWidget();
    EXPECT_EQ(Widget<QLabel>(last)->geometry(), Pixels(last)) << "controls keep the model's places";
    EXPECT_EQ(area->verticalScrollBar()->isVisible(), c.scrolls);
    if (!c.scrolls) {
      EXPECT_EQ(content->size(), client);
      EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    } else {
      EXPECT_GE(content->height(), metrics.ToPixelsY(c.minimumHeight));
      EXPECT_GE(content->width(), metrics.ToPixelsX(c.minimumWidth));
      // The two bars are independent. In the case with a minimum of 0 by 9000 the vertical bar
      // shows and takes some width, yet no horizontal bar may appear as a result.
      EXPECT_EQ(area->horizontalScrollBar()->isVisible(), c.minimumWidth > 5865);
      // Scrolled to the end, the last control lies wholly within what the area shows.
      area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
      // Positions are mapped to the viewport because geometry() is relative to the scrolled
      // content and does not change with scrolling.
      const QRect shown(Widget<QLabel>(last)->mapTo(area->viewport(), QPoint(0, 0)),
                        Widget<QLabel>(last)->size());
      EXPECT_TRUE(area->viewport()->rect().contains(shown)) << shown.y();
    }
    // The view lives for the whole test, so the form of one round is hidden before the next round
    // creates and activates its own.
    form.Hide();
  }
}

// A status line in the form's foot band shows at its place in the client area whether the rest
// scrolls or not: below the scrolling area, which gives it the band's height and scrolls the
// rest of the content minimum; with no scrolling, band and content look as one client area.
TEST_F(QtViewTest, AFootBandStaysInViewBelowWhatScrolls) {
  // The first round has no content minimum and the second one of 9000 twips, well over the
  // client's 5310, so the same expectations on the band are checked without and with a scroll bar.
  for (const forms::Twips minimumHeight : {forms::Twips{0}, forms::Twips{9000}}) {
    SCOPED_TRACE(minimumHeight);
    forms::Form& form = ShownForm("Band");
    form.SetContentMinimum(5865, minimumHeight);
    forms::Label& status = form.AddLabel("StatusLbl");
    forms::Label& last = form.AddLabel("LastLbl");
    constexpr forms::Twips kBand = 600;
    // The band has to be declared before the controls are placed, since FootBandTop and
    // ArrangedHeight are read for the moves that follow. Controls named in the list belong to the
    // band; others, like the last label, stay with the content that scrolls.
    form.SetFootBand(kBand, {&status});
    // Within the band of 600 twips the label starts 60 down and is 480 high, which leaves 60 below
    // it.
    status.Move(120, form.FootBandTop() + 60, 3000, 480);
    status.SetCaption("Ready.");
    // With a height of 255 the label ends 145 twips above the part of the arranged height taken by
    // the band, so it belongs to the scrolled content and is its lowest control.
    last.Move(120, form.ArrangedHeight() - kBand - 400, 1200, 255);
    ShowAndWait(form);
    auto* window = static_cast<QMainWindow*>(view.WidgetOf(form));
    QWidget* client = window->centralWidget();
    auto* area = client->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    QLabel* shown = Widget<QLabel>(status);
    // Band and content have different parents, so geometry() alone cannot be compared. Mapping to
    // the client gives both the coordinate system that the model uses.
    const auto inClient = [&](QWidget* w) {
      return QRect(w->mapTo(client, QPoint(0, 0)), w->size());
    };
    EXPECT_EQ(inClient(shown), Pixels(status)) << "the band's control at its client place";
    EXPECT_EQ(area->height(), client->height() - metrics.ToPixelsY(kBand));
    // Being outside the scrolling area is what keeps the band still; a child of the area would
    // move with the content when the bar is set to its maximum below.
    EXPECT_FALSE(area->isAncestorOf(shown));
    EXPECT_EQ(area->verticalScrollBar()->isVisible(), minimumHeight > 0);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    EXPECT_EQ(inClient(shown), Pixels(status)) << "scrolled, the band stays";
    const QRect lastShown(Widget<QLabel>(last)->mapTo(area->viewport(), QPoint(0, 0)),
                          Widget<QLabel>(last)->size());
    EXPECT_TRUE(area->viewport()->rect().contains(lastShown)) << "the rest scrolls into view";
    form.Hide();
  }
}

TEST_F(QtViewTest, AMarkupLookingDatagramShowsAsItsCharacters) {
  forms::Form& form = ShownForm("F");
  forms::Label& rx = form.AddLabel("RXlbl");
  rx.Move(240, 1320, 5295, 1335);
  rx.SetCaption("<b>bold</b> &amp; <a href='x'>link</a>\r<img src=y>");
  ShowAndWait(form);
  QLabel* label = Widget<QLabel>(rx);
  // QLabel by default guesses whether a text is rich text. A received text with tags would then be
  // rendered as markup, so the format must be set to plain and the characters, entities included,
  // stay as they came.
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->text(), "<b>bold</b> &amp; <a href='x'>link</a>\n<img src=y>");
}

TEST_F(QtViewTest, TypedKeysPassTheModelsKeyFilterBeforeTheWidget) {
  forms::Form& form = ShownForm("F");
  forms::TextBox& box = form.AddTextBox("EditTB");
  box.Move(120, 360, 4215, 310);
  std::vector<int> codes;
  // The handler gets the character code by reference: setting it to 0 swallows the key, and
  // another value is typed in its place. The codes 3, 22 and 24 are those of Ctrl+C, Ctrl+V and
  // Ctrl+X, so a handler can block the clipboard as well.
  box.KeyPress = [&](int, int& key) {
    codes.push_back(key);
    if (key == '-' || key == 3 || key == 22 || key == 24) key = 0;
    if (key == '*') key = '+';
  };
  int changes = 0;
  box.Change = [&](int) { ++changes; };
  ShowAndWait(form);
  QLineEdit* edit = Widget<QLineEdit>(box);
  ASSERT_TRUE(edit->hasFocus());
  // Of the five keys the minus is dropped and the star becomes a plus, which gives "12+3". The
  // three clipboard keys are swallowed, Backspace passes and leaves "12+", and Left puts the caret
  // at 2. Four typed characters and one deletion make the five changes expected below.
  QTest::keyClicks(edit, "1-2*3");
  QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClick(edit, Qt::Key_Left);                // no character: no KeyPress
  QTest::keyClick(edit, Qt::Key_Q, Qt::AltModifier);  // no menu takes it: nothing is typed
  EXPECT_EQ(codes, (std::vector<int>{'1', '-', '2', '*', '3', 3, 22, 24, 8}));
  EXPECT_EQ(box.Text(), "12+");
  EXPECT_EQ(edit->text(), "12+");
  EXPECT_EQ(box.SelStart(), 2);
  EXPECT_EQ(changes, 5);

  // The box holds "12+" with the caret at 2, so there is room for one more character: "a" goes in
  // at the caret and "b" and "c" are refused.
  box.SetMaxLength(4);
  QTest::keyClicks(edit, "abc");
  EXPECT_EQ(box.Text(), "12a+") << "the length limit holds for typing";
  // The limit of 4 applies to what the operator types. A text set by code goes in whole, so the
  // view must not let the line edit cut it off.
  box.SetText("<i>0123456789</i>");
  EXPECT_EQ(edit->text(), "<i>0123456789</i>") << "code may set a longer text";
}

TEST_F(QtViewTest, CharactersComposedByAnInputMethodPassTheKeyFilterToo) {
  forms::Form& form = ShownForm("F");
  forms::TextBox& box = form.AddTextBox("EditTB");
  box.Move(120, 360, 4215, 310);
  std::vector<int> codes;
  box.KeyPress = [&](int, int& key) {
    codes.push_back(key);
    if (key == '-') key = 0;
  };
  ShowAndWait(form);
  // An input method delivers its text in one event with no key presses. Each committed character
  // must still pass KeyPress as its model byte: é as 0xe9, the minus, which is dropped, and the
  // euro sign as 0x80.
  QInputMethodEvent composed;
  composed.setCommitString(QString::fromUtf8("\xc3\xa9-\xe2\x82\xac"));  // "é-€"
  QApplication::sendEvent(Widget<QLineEdit>(box), &composed);
  EXPECT_EQ(codes, (std::vector<int>{0xe9, '-', 0x80}));
  EXPECT_EQ(box.Text(), "\xe9\x80");
}

TEST_F(QtViewTest, EscDiscardedOnAButtonNeverPressesItWhileEnterDoes) {
  forms::Form& form = ShownForm("F");
  forms::CommandButton& button = form.AddButton("ActCMD");
  button.Move(120, 2520, 1095, 495);
  int clicks = 0;
  int escapes = 0;
  button.Click = [&](int) { ++clicks; };
  // The comma puts both the swallowing and the counting under the condition for Esc. Space is
  // swallowed as well, since it would otherwise press a focused button, so the two clicks counted
  // at the end come from Return and the mouse.
  button.KeyPress = [&](int, int& key) {
    if (key == 27) key = 0, ++escapes;
    if (key == ' ') key = 0;
  };
  ShowAndWait(form);
  QPushButton* widget = Widget<QPushButton>(button);
  QTest::keyClick(widget, Qt::Key_Escape);
  QTest::keyClick(widget, Qt::Key_Space);
  EXPECT_EQ(clicks, 0);
  QTest::keyClick(widget, Qt::Key_Return);
  QTest::mouseClick(widget, Qt::LeftButton);
  EXPECT_EQ(escapes, 1);
  EXPECT_EQ(clicks, 2);
}

TEST_F(QtViewTest, FocusEventsComeLostThenGotInTheModelsTabOrder) {
  forms::Form& form = ShownForm("F");
  forms::TextBox& a = form.AddTextBox("A");
  forms::TextBox& b = form.AddTextBox("B", true);
  forms::CheckBox& c = form.AddCheckBox("C");
  a.Move(120, 120, 2000, 300);
  b.Move(120, 600, 2000, 900);
  c.Move(120, 1800, 2000, 300);
  // The controls are created in the order A, B, C but visited as C, A, B. The test therefore fails
  // if the view leaves Qt's own order, which follows creation.
  c.SetTabIndex(0);
  a.SetTabIndex(1);
  b.SetTabIndex(2);
  Record(a, "A");
  Record(b, "B");
  Record(c, "C");
  ShowAndWait(form);
  EXPECT_TRUE(view.WidgetOf(c)->hasFocus());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(view.WidgetOf(a)->hasFocus());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // a multi-line box passes Tab on
  EXPECT_TRUE(view.WidgetOf(c)->hasFocus());
  // C has tab index 0, so going backwards from it wraps round to B, the last. The mouse click then
  // moves the focus without the tab order, and it must raise the same pair of events, lost before
  // got.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  QTest::mouseClick(Widget<QLineEdit>(a), Qt::LeftButton);
  EXPECT_EQ(events,
            (std::vector<std::string>{"C.Got", "C.Lost", "A.Got", "A.Lost", "B.Got", "B.Lost",
                                      "C.Got", "C.Lost", "B.Got", "B.Lost", "A.Got"}));
  EXPECT_TRUE(view.WidgetOf(a)->hasFocus());
  EXPECT_EQ(ws.FocusedControl(), &a);
}

// What a control looks like on screen just now.
QImage Look(QWidget* widget) {
  QCoreApplication::processEvents();
  return widget->grab().toImage();
}

// Wherever the model puts the focus (a form's first control, Tab, code), the operator sees it.
TEST_F(QtViewTest, EveryFocusableControlShowsWhenItHasTheFocus) {
  forms::Form& form = ShownForm("F");
  forms::CheckBox& check = form.AddCheckBox("EditChk");
  check.Move(240, 120, 3000, 255);
  check.SetCaption("UDP Enabled");
  forms::CommandButton& button = form.AddButton("ActCMD");
  button.Move(240, 600, 1095, 495);
  button.SetCaption("Save");
  forms::TextBox& box = form.AddTextBox("EditTB");
  box.Move(240, 1320, 3000, 310);
  forms::ScrollBar& vs = form.AddScrollBar("VS");
  vs.Move(4560, 0, 255, 2895);
  vs.SetMax(100);
  forms::ListBox& list = form.AddListBox("LB", true);
  list.Move(240, 1800, 3000, 1000);
  list.AddItem("A");
  ShowAndWait(form);
  const std::vector<std::pair<const char*, forms::Control*>> controls = {{"check box", &check},
                                                                         {"button", &button},
                                                                         {"text box", &box},
                                                                         {"scroll bar", &vs},
                                                                         {"list box", &list}};
  for (const auto& [name, control] : controls) {
    // The picture without focus needs the focus on some other control. The check box serves for
    // the rest, and for the check box itself the button does. The cast gives both branches of the
    // conditional a common pointer type.
    forms::Control* other = control == &check ? static_cast<forms::Control*>(&button) : &check;
    ws.MoveFocus(other);
    const QImage without = Look(view.WidgetOf(*control));
    ws.MoveFocus(control);
    ASSERT_TRUE(view.WidgetOf(*control)->hasFocus()) << name;
    EXPECT_NE(Look(view.WidgetOf(*control)), without) << "the focus on the " << name << " shows";
  }
}

// A box the operator cannot change looks so, whatever colours its form gives it.
TEST_F(QtViewTest, ADisabledTextBoxLooksDisabledInItsColours) {
  forms::Form& form = ShownForm("F");
  forms::TextBox& label = form.AddTextBox("EditTB");
  forms::TextBox& data = form.AddTextBox("EditTB");
  for (forms::TextBox* box : {&label, &data}) {
    box->SetText("ALPHA");
    // Both boxes get the same explicit colours and the same text, so a difference in their
    // pictures can only come from the enabled state, and it shows that the form's colours do not
    // hide that state.
    box->SetBackColor(forms::Color::System(forms::kSystemColorWindow));
    box->SetForeColor(forms::Color::System(forms::kSystemColorWindowText));
  }
  label.Move(240, 120, 3000, 310);
  data.Move(240, 600, 3000, 310);
  label.SetEnabled(false);
  ShowAndWait(form);
  // Takes the focus off the enabled box; otherwise its caret or focus frame alone could make the
  // two pictures differ.
  ws.MoveFocus(nullptr);
  QImage disabled = Look(view.WidgetOf(label));
  QImage enabled = Look(view.WidgetOf(data));
  EXPECT_NE(disabled, enabled);
  const QPalette palette = view.WidgetOf(label)->palette();
  EXPECT_NE(palette.color(QPalette::Disabled, QPalette::Text),
            palette.color(QPalette::Active, QPalette::Text));
}

TEST_F(QtViewTest, ClickingAndTypingReachCheckBoxesListsAndScrollBars) {
  forms::Form& form = ShownForm("F");
  forms::CheckBox& check = form.AddCheckBox("EditChk");
  check.Move(240, 120, 3000, 255);
  check.SetCaption("Enabled");
  forms::ListBox& list = form.AddListBox("LB", true);
  list.Move(120, 600, 3000, 2000);
  // The list is sorted, so AddItem returns the row where the text landed. "B" goes to row 0 with
  // data 1, then "A" pushes it to row 1. A double click on row 1 must therefore report 1, the data
  // that moved along with "B".
  list.SetItemData(list.AddItem("B"), 1);
  list.SetItemData(list.AddItem("A"), 0);
  forms::ScrollBar& vs = form.AddScrollBar("VS");
  vs.Move(4560, 0, 255, 2895);
  vs.SetMax(100);
  vs.SetLargeChange(10);
  std::vector<int> changes;
  vs.Change = [&](int) { changes.push_back(vs.Value()); };
  int dbl = -1;
  list.DblClick = [&](int) { dbl = list.ItemData(list.ListIndex()); };
  ShowAndWait(form);

  QTest::mouseClick(Widget<QCheckBox>(check), Qt::LeftButton);
  EXPECT_EQ(check.Value(), forms::CheckValue::Checked);
  // The third state can be set by code. It shows as partially checked, and the next Space leads
  // from it to checked, not back to unchecked.
  check.SetValue(forms::CheckValue::Greyed);
  EXPECT_EQ(Widget<QCheckBox>(check)->checkState(), Qt::PartiallyChecked);
  QTest::keyClick(Widget<QCheckBox>(check), Qt::Key_Space);
  EXPECT_EQ(check.Value(), forms::CheckValue::Checked);

  auto* listWidget = Widget<QListView>(list);
  ASSERT_EQ(listWidget->model()->rowCount(), 2);
  EXPECT_EQ(RowText(*listWidget, 0), "A");
  const QPoint row1 = listWidget->visualRect(listWidget->model()->index(1, 0)).center();
  QTest::mouseClick(listWidget->viewport(), Qt::LeftButton, {}, row1);
  QTest::mouseDClick(listWidget->viewport(), Qt::LeftButton, {}, row1);
  EXPECT_EQ(list.ListIndex(), 1);
  EXPECT_EQ(dbl, 1);
  // Replacing a text keeps its row, even in a sorted list.
  list.SetList(1, "BB");
  EXPECT_EQ(RowText(*listWidget, 1), "BB");

  // One page is the large change of 10, so the value goes from 0 to 10. Setting 55 by code raises
  // Change as well, but setting it again does not, hence two entries and not three.
  Widget<QScrollBar>(vs)->triggerAction(QAbstractSlider::SliderPageStepAdd);
  vs.SetValue(55);
  vs.SetValue(55);
  EXPECT_EQ(Widget<QScrollBar>(vs)->value(), 55);
  EXPECT_EQ(changes, (std::vector<int>{10, 55}));
}

TEST_F(QtViewTest, ListRowsFollowTheModelTouchingOnlyTheRowsThatChanged) {
  forms::Form& form = ShownForm("KDZ_Pick");
  forms::ListBox& list = form.AddListBox("LB", true);
  list.Move(120, 360, 4455, 2580);
  // The texts run from "SET 1999" down to "SET 1000", so each one sorts to the front of the list.
  // All have four digits, which makes text order equal to numeric order.
  for (int i = 0; i < 1000; ++i)
    list.SetItemData(list.AddItem("SET " + std::to_string(1999 - i)), i);
  auto* widget = Widget<QListView>(list);
  QAbstractItemModel& rows = *widget->model();
  // Compares the whole list after each step, count first, because an update that touches single
  // rows can go wrong far from the row that changed.
  auto same = [&] {
    if (rows.rowCount() != list.ListCount()) return false;
    for (int i = 0; i < list.ListCount(); ++i) {
      if (RowText(*widget, i) != ToQt(list.List(i))) return false;
    }
    return true;
  };
  ASSERT_TRUE(same());
  // A row that Qt was told had moved, or a list told to start afresh, would move these.
  const QPersistentModelIndex first = rows.index(0, 0);
  const QPersistentModelIndex last = rows.index(999, 0);
  list.AddItem("SET 1500A");
  EXPECT_TRUE(same());
  list.SetList(10, "SET RENAMED");
  EXPECT_TRUE(same());
  list.SetListIndex(700);
  // Removes a row above the selected one. The model then has to adjust its selection, and the
  // widget is compared with ListIndex, not with a fixed number.
  list.RemoveItem(300);
  EXPECT_TRUE(same());
  EXPECT_EQ(widget->currentIndex().row(), list.ListIndex());
  EXPECT_EQ(first.row(), 0) << "rows before the change stay as they are";
  EXPECT_EQ(last.row(), 999) << "rows after the change stay as they are";
  // These two sort to the very front and the very end, the edge positions for an insertion.
  list.AddItem("A FIRST");
  list.AddItem("Z LAST");
  EXPECT_TRUE(same());
  list.Clear();
  EXPECT_EQ(rows.rowCount(), 0);
  list.AddItem("ONLY");
  EXPECT_TRUE(same());
  // Filling the list again after Clear must not bring back a current row: nothing is selected
  // until the model or the operator selects something.
  EXPECT_EQ(widget->currentIndex().row(), -1);
}

// Qt moves the current row off a row that goes; the model's selection, which went with the row,
// stays gone.
TEST_F(QtViewTest, RemovingTheSelectedRowLeavesNoRowSelected) {
  forms::Form& form = ShownForm("KDZ_Pick");
  forms::ListBox& list = form.AddListBox("LB", true);
  list.Move(120, 360, 4455, 2580);
  for (const char* text : {"A", "B", "C"}) list.AddItem(text);
  ShowAndWait(form);
  auto* widget = Widget<QListView>(list);
  list.SetListIndex(1);
  ASSERT_EQ(widget->currentIndex().row(), 1);
  list.RemoveItem(1);
  EXPECT_EQ(list.ListIndex(), -1);
  EXPECT_EQ(widget->currentIndex().row(), -1);
  // Qt keeps the current row and the selected rows apart, so both have to be empty; a neighbour
  // left highlighted would mislead the operator about what the next command acts on.
  EXPECT_TRUE(widget->selectionModel()->selectedIndexes().isEmpty());
}

// Every paint lays a row's text out, so a row shows no more than a screen could ever hold of it;
// the model keeps the whole text.
TEST_F(QtViewTest, AListRowShowsTheStartOfAVeryLongText) {
  forms::Form& form = ShownForm("KDZ_Pick");
  forms::ListBox& list = form.AddListBox("LB", true);
  list.Move(120, 360, 4455, 2580);
  // This text is 1,048,581 characters long and sorts before the row of y's, so it is row 0. The
  // other row has exactly the longest shown length and must appear without an ellipsis, which
  // fixes the boundary.
  const std::string longText = "LONG " + std::string(1 << 20, 'x');
  list.AddItem(std::string(kLongestShownRow, 'y'));
  list.AddItem(longText);
  ShowAndWait(form);
  auto* widget = Widget<QListView>(list);
  // Compared whole but told by length: a failure would print megabytes.
  const QString shownLong = RowText(*widget, 0);
  EXPECT_EQ(shownLong.size(), static_cast<qsizetype>(kLongestShownRow) + 1);
  EXPECT_TRUE(shownLong == ToQt(longText.substr(0, kLongestShownRow)) + QChar(0x2026));
  const QString shownFull = RowText(*widget, 1);
  EXPECT_EQ(shownFull.size(), static_cast<qsizetype>(kLongestShownRow));
  EXPECT_TRUE(shownFull == ToQt(std::string(kLongestShownRow, 'y')));
  EXPECT_EQ(list.List(0), longText);
  widget->grab();  // paints the rows
}

TEST_F(QtViewTest, MenuAcceleratorsAndABarCommandRunTheirHandlers) {
  forms::Form& form = ShownForm("F");
  form.AddTextBox("T").Move(120, 120, 2000, 300);
  forms::MenuItem& file = form.AddMenu("menuFile", "&File");
  // The handler below is set on element 0 alone, yet loading element 1 and triggering it reports
  // "act1": the elements of a menu array share a handler and tell themselves apart by the index
  // passed to it.
  auto& acts = form.AddMenuItemArray(file, "menuAct", "Action1");
  forms::MenuItem& setup = form.AddMenu("menuSetupSys", "&Setup");
  std::vector<std::string> clicked;
  acts[0].Click = [&](int i) { clicked.push_back("act" + std::to_string(i)); };
  setup.Click = [&](int) { clicked.push_back("setup"); };
  ShowAndWait(form);
  QWidget* window = view.WidgetOf(form);
  // The entry has no items below it, so Alt+S has to run its command at once instead of opening a
  // menu.
  QTest::keyClick(window, Qt::Key_S, Qt::AltModifier);
  acts.Load(1).SetVisible(true);
  acts[1].SetCaption("&Quit");
  static_cast<QAction*>(view.ActionOf(acts[1]))->trigger();
  EXPECT_EQ(clicked, (std::vector<std::string>{"setup", "act1"}));
  EXPECT_EQ(static_cast<QAction*>(view.ActionOf(acts[1]))->text(), "&Quit");
}

TEST_F(QtViewTest, ACheckItemShowsTheModelsMarkWhateverQtToggled) {
  forms::Form& form = ShownForm("F");
  forms::MenuItem& link = form.AddMenu("MenuLink", "Lin&k");
  forms::MenuItem& echo = form.AddMenuItem(link, "MenuLinkEcho", "&Echo");
  echo.SetCheckable(true);
  // A checkable QAction flips its own mark when triggered, before the model has had a say. With
  // allow off the handler leaves the model checked, so the view must put the action's mark back to
  // match.
  bool allow = true;
  echo.Click = [&](int) {
    if (allow) echo.SetChecked(!echo.Checked());
  };
  ShowAndWait(form);
  auto* action = static_cast<QAction*>(view.ActionOf(echo));
  EXPECT_TRUE(action->isCheckable());
  EXPECT_FALSE(action->isChecked());
  action->trigger();
  EXPECT_TRUE(echo.Checked());
  EXPECT_TRUE(action->isChecked());
  allow = false;
  action->trigger();
  EXPECT_TRUE(action->isChecked()) << "a click that refused the change keeps the mark";
  echo.SetChecked(false);
  EXPECT_FALSE(action->isChecked());
}

TEST_F(QtViewTest, APlotDrawsItsSeriesOnTheirAxesAndKeepsThemWhenOnlyPointsChange) {
  forms::Form& form = ShownForm("F");
  forms::Plot& plot = form.AddPlot("Plot");
  plot.Move(120, 120, 5000, 3000);
  plot.SetCaption("Round trip and loss");
  // In order these are the titles of the time, left and right axes, then the fixed tops of the
  // left and right axes. Without a value the left top follows the data, while the right one stays
  // at 100.
  plot.SetAxes({"Time (s)", "Round trip (ms)", "Lost (%)", std::nullopt, 100.0});
  std::vector<forms::PlotSeries> series{{"Mean",
                                         forms::PlotAxis::Left,
                                         forms::PlotStyle::Line,
                                         forms::Color::Rgb(0, 0, 192),
                                         {{0, 0.4}, {1, 0.6}}},
                                        {"Lost",
                                         forms::PlotAxis::Right,
                                         forms::PlotStyle::Area,
                                         forms::Color::Rgb(192, 0, 0),
                                         {{0, 0}, {1, 10}}}};
  // The series go in before the form shows. The widget that draws them is looked up after that,
  // since Drawing has nothing to give until the plot part is loaded.
  plot.SetSeries(series);
  ShowAndWait(form);
  auto* holder = Widget<PlotWidget>(plot);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->accessibleName(), "Round trip and loss");
  // Drawn by the plot part, loaded as the plot first showed.
  auto* widget = qobject_cast<QChartView*>(holder->Drawing());
  ASSERT_NE(widget, nullptr) << holder->Failure().toStdString();
  QChart* chart = widget->chart();
  ASSERT_EQ(chart->series().size(), 2);
  // Series appear in the chart in the order given. A line becomes a QLineSeries and an area a
  // QAreaSeries, whose points lie in its upper series.
  auto* mean = qobject_cast<QLineSeries*>(chart->series()[0]);
  auto* lost = qobject_cast<QAreaSeries*>(chart->series()[1]);
  ASSERT_NE(mean, nullptr);
  ASSERT_NE(lost, nullptr);
  EXPECT_EQ(mean->name(), "Mean");
  EXPECT_EQ(mean->points(), (QList<QPointF>{{0, 0.4}, {1, 0.6}}));
  EXPECT_EQ(lost->upperSeries()->points(), (QList<QPointF>{{0, 0}, {1, 10}}));
  auto* right = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical, lost).front());
  EXPECT_EQ(right->max(), 100.0) << "the fixed top";
  auto* left = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical, mean).front());
  EXPECT_EQ(left->max(), 1.0) << "a round top above the largest value";
  EXPECT_EQ(left->titleText(), "Round trip (ms)");
  // The new largest value is 2.5, so the top of the left axis moves from 1 to 5. The series object
  // must stay the same one: a plot refreshed often would otherwise rebuild its chart for every new
  // point.
  series[0].points.push_back({2, 2.5});
  plot.SetSeries(series);
  EXPECT_EQ(chart->series()[0], mean) << "the same series, refilled";
  EXPECT_EQ(mean->count(), 3);
  EXPECT_EQ(left->max(), 5.0);
  // Ticks at round figures: every second from 0 on the time axis, every 1 ms up to 5.
  auto* bottom = qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal, mean).front());
  EXPECT_EQ(bottom->tickType(), QValueAxis::TicksDynamic);
  EXPECT_EQ(bottom->tickAnchor(), 0.0);
  EXPECT_EQ(bottom->tickInterval(), 0.5);
  EXPECT_EQ(left->tickType(), QValueAxis::TicksDynamic);
  // The left axis takes five steps of 1 up to its top of 5, and the right one five steps of 20 up
  // to 100.
  EXPECT_EQ(left->tickInterval(), 1.0);
  EXPECT_EQ(right->tickInterval(), 20.0);
  widget->grab();  // draws it
}

TEST_F(QtViewTest, APictureOfAPlotIsTheViewsDrawingSavedAsPng) {
  forms::Form& form = ShownForm("F");
  forms::Plot& plot = form.AddPlot("Plot");
  plot.Move(120, 120, 5000, 3000);
  plot.SetSeries({{"Rate",
                   forms::PlotAxis::Left,
                   forms::PlotStyle::Line,
                   forms::Color::Rgb(0, 0, 192),
                   {{0, 1}, {1, 3}}}});
  ShowAndWait(form);
  const std::optional<std::string> png = view.System().Picture(plot);
  ASSERT_TRUE(png.has_value());
  QImage image;
  ASSERT_TRUE(image.loadFromData(QByteArray::fromStdString(*png), "PNG"));
  // The picture must have the size in device pixels that the widget itself is drawn with, so it is
  // compared with a grab and not with the logical size.
  EXPECT_EQ(image.size(), Widget<QWidget>(plot)->grab().size());
  // Not one colour: the chart was drawn into it.
  const QRgb corner = image.pixel(0, 0);
  bool drawn = false;
  for (int y = 0; y < image.height() && !drawn; y += 4) {
    for (int x = 0; x < image.width() && !drawn; x += 4) drawn = image.pixel(x, y) != corner;
  }
  EXPECT_TRUE(drawn);
}

TEST_F(QtViewTest, APlotWhosePartIsMissingSaysSoInItsPlaceAndTheWindowWorks) {
  forms::Form& form = ShownForm("F");
  forms::TextBox& box = form.AddTextBox("Box");
  box.Move(120, 120, 2000, 300);
  forms::Plot& plot = form.AddPlot("Plot");
  plot.Move(120, 600, 5000, 3000);
  plot.SetSeries({{"Mean",
                   forms::PlotAxis::Left,
                   forms::PlotStyle::Line,
                   forms::Color::Rgb(0, 0, 192),
                   {{0, 0.4}, {1, 0.6}}}});
  ShowAndWait(form);
  testing_support::TempFolder empty;
  // The loader is given an empty folder as its only place to look, which makes loading fail
  // without touching the parts the rest of the program uses.
  parts::PartLoader nowhere({empty.Path()});
  // A second widget for the same plot, next to the one the view made. Declared after the loader,
  // it is destroyed before the loader and the folder, and it leaves its parent before the fixture
  // takes the window down.
  PlotWidget missing(plot, Widget<QWidget>(plot)->parentWidget(), &nowhere);
  missing.show();
  EXPECT_EQ(missing.Drawing(), nullptr);
  EXPECT_EQ(missing.Failure().toStdString(),
            "The plot needs pellow-plot.so, which is not in " + empty.Path() + ".");
  auto* message = missing.findChild<QLabel*>();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), missing.Failure());
  EXPECT_TRUE(message->isVisible());
  plot.SetSeries({});  // a refresh without a drawing is nothing
  missing.ShowData();
  // The rest of the window takes input as ever.
  auto* edit = Widget<QLineEdit>(box);
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "still");
  EXPECT_EQ(box.Text(), "still");
}

TEST(PlotAxis, TopsAreOneTwoOrFiveTimesAPowerOfTenAboveTheLargestValue) {
  // The top lies strictly above the value, so 1 gives 2 and not 1, and a curve does not run along
  // the upper edge. Zero has no power of ten of its own and gives 1, which keeps the axis from
  // having no height.
  EXPECT_EQ(RoundAxisTop(0), 1);
  EXPECT_EQ(RoundAxisTop(0.04), 0.05);
  EXPECT_EQ(RoundAxisTop(1), 2);
  EXPECT_EQ(RoundAxisTop(3.2), 5);
  EXPECT_EQ(RoundAxisTop(7), 10);
  EXPECT_EQ(RoundAxisTop(120), 200);
}

TEST_F(QtViewTest, TheClipboardTakesTheModelsText) {
  ws.SetClipboardText("Sent 10\nLost \xbd");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Sent 10\nLost \xc2\xbd"));
}

// An editor's round trip: the main window is disabled, the editor shown; when the editor goes,
// the main window, enabled and shown again, takes the keyboard back.
TEST_F(QtViewTest, AWindowShownAgainWhileOnScreenTakesTheKeyboardBack) {
  forms::Form& main = ShownForm("Pellow");
  forms::TextBox& tx = main.AddTextBox("TXtb");
  tx.Move(120, 120, 3000, 300);
  forms::Form& editor = ws.CreateForm("KDZ_Edit");
  editor.SetClientSize(4830, 3135);
  forms::TextBox& field = editor.AddTextBox("EditTB");
  field.Move(120, 360, 4215, 310);
  ShowAndWait(main);
  // Disables the main window for as long as the editor is open, as a modal editor would. It is
  // enabled again before Show, because a disabled window could not take the keyboard.
  main.SetEnabled(false);
  ShowAndWait(editor);
  editor.Hide();
  main.SetEnabled(true);
  // The main window has been visible all along, so this call has to activate it and not be skipped
  // as a change that changes nothing.
  main.Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.WidgetOf(main)));
  // The keys go to whichever widget has the focus instead of to the text box by name, so the test
  // notices if the focus stayed in the editor.
  QTest::keyClicks(QApplication::focusWidget(), "ok");
  EXPECT_EQ(tx.Text(), "ok");
  EXPECT_EQ(field.Text(), "");
}

TEST_F(QtViewTest, ClosingRaisesUnloadWhichMayKeepTheWindowAndADisabledWindowIgnoresIt) {
  forms::Form& form = ShownForm("F");
  int unloads = 0;
  form.OnUnload = [&](bool& cancel) {
    ++unloads;
    // Setting cancel keeps the window open. Unload is raised once for each attempt to close, which
    // is why the count rises to 1 here and to 2 when the later handler lets the window go.
    cancel = true;
  };
  ShowAndWait(form);
  QWidget* window = view.WidgetOf(form);
  window->close();
  EXPECT_EQ(unloads, 1);
  EXPECT_TRUE(window->isVisible());
  form.SetEnabled(false);
  EXPECT_FALSE(window->isEnabled());
  // A disabled window must not even ask the model: the count stays at 1, since no Unload is raised
  // at all.
  window->close();
  EXPECT_EQ(unloads, 1);
  form.SetEnabled(true);
  form.OnUnload = [&](bool&) { ++unloads; };
  window->close();
  EXPECT_EQ(unloads, 2);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(form.Visible());
}

// Placement remembered as outer measures and applied at load time comes back the same once the
// window is shown, so a window does not creep from one run to the next.
TEST_F(QtViewTest, OuterMeasuresAppliedBeforeShowingHoldOnceShown) {
  forms::Form& form = ShownForm("F");
  form.AddMenu("menuSetupSys", "&Setup");
  // Move sets outer measures and so overrides the client size from ShownForm. No window exists
  // yet, so the view has to allow for frame and menu bar in advance and get the same 6000 by 5100
  // after showing.
  form.Move(1995, 1890, 6000, 5100);
  ShowAndWait(form);
  EXPECT_EQ(form.Width(), 6000);
  EXPECT_EQ(form.Height(), 5100);
  EXPECT_EQ(view.WidgetOf(form)->pos(), QPoint(metrics.ToPixelsX(1995), metrics.ToPixelsY(1890)));
}

TEST_F(QtViewTest, ResizingTheWindowRaisesResizeWithTheNewClientArea) {
  forms::Form& form = ShownForm("F");
  std::vector<forms::Twips> widths;
  form.OnResize = [&] { widths.push_back(form.ScaleWidth()); };
  ShowAndWait(form);
  // Showing the window may raise Resize on its own, so the list is emptied to keep only what the
  // resize below causes.
  widths.clear();
  auto* window = static_cast<QMainWindow*>(view.WidgetOf(form));
  window->resize(300, 200);
  // A resize reaches the layout through the event loop, so the test waits for it instead of
  // checking at once. Without a menu bar or a foot band the client area is the whole window, 300
  // by 200 pixels.
  QTRY_COMPARE_WITH_TIMEOUT(window->centralWidget()->width(), 300, 5000);
  ASSERT_FALSE(widths.empty());
  EXPECT_EQ(metrics.ToPixelsX(form.ScaleWidth()), 300);
  EXPECT_EQ(metrics.ToPixelsY(form.ScaleHeight()), 200);
  // The other direction, from model to window, has to take effect within the call, so there is no
  // wait before the check.
  form.SetClientSize(4000, 3000);
  EXPECT_EQ(window->centralWidget()->size(),
            QSize(metrics.ToPixelsX(4000), metrics.ToPixelsY(3000)));
}

TEST_F(QtViewTest, MeasuresTextWithTheRealFontAndCrAsLineBreak) {
  forms::Form& form = ws.CreateForm("F");
  const forms::Twips one = form.TextHeight("Hj");
  EXPECT_GT(one, 0);
  // Two lines are twice as high as one, while the width of a text is that of its widest line, as
  // the last check shows. The form is never shown, so measuring must work without a window.
  EXPECT_FLOAT_EQ(form.TextHeight("Hj\rHj"), 2 * one);
  EXPECT_GT(form.TextWidth("00"), form.TextWidth("0"));
  EXPECT_FLOAT_EQ(form.TextWidth("0\r00"), form.TextWidth("00"));
}

// The editor sizes a label as its character count times the width of "0", and its height from
// the height of "Hj".
// The lowest row of pixels of the label that something is drawn on, in pixels from its top.
int LowestInkedRow(QWidget* widget) {
  const QImage image = Look(widget);
  // The bottom right pixel is taken as the background, so the result holds as long as the text
  // does not reach that corner. The scan runs upwards and stops at the first row with another
  // colour, or gives -1 for an empty label.
  const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
  for (int y = image.height() - 1; y >= 0; --y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != background) return y;
    }
  }
  return -1;
}

// A datagram without blanks wider than the receive panel goes on over its next lines.
TEST_F(QtViewTest, ARunWithoutBlanksLongerThanALabelLineShowsOverTheNextLines) {
  forms::Form& form = ShownForm("F");
  forms::Label& rx = form.AddLabel("RXlbl");
  rx.Move(240, 1320, 5295, 1335);
  rx.SetCaption(std::string(120, 'X'));
  forms::Label& words = form.AddLabel("Words");
  words.Move(240, 2760, 5295, 1335);
  words.SetCaption("a few short words");
  ShowAndWait(form);
  QLabel* label = Widget<QLabel>(rx);
  const int line = QFontMetrics(label->font()).height();
  // Makes sure the run needs less than three full label widths, so that it can be expected to end
  // on the third line whatever font the machine has.
  ASSERT_LT(label->fontMetrics().horizontalAdvance(QString(120, u'X')), 3 * label->width());
  // Rows count from 0 at the top, so drawing below two line heights means that a third line is in
  // use. Without a break inside the run, the ink would stay within the first line.
  EXPECT_GT(LowestInkedRow(label), 2 * line) << "the run fills a third line";
  EXPECT_EQ(label->text(), QString(120, u'X')) << "the text itself is kept";
  EXPECT_LT(LowestInkedRow(Widget<QLabel>(words)), line) << "short words stay on one line";
}

TEST_F(QtViewTest, ALabelAsWideAsItsMeasuredCaptionShowsItOnOneLine) {
  forms::Form& form = ShownForm("F");
  const forms::Twips charWidth = form.TextWidth("0");
  const forms::Twips lineHeight = form.TextHeight("Hj");
  std::vector<forms::Label*> labels;
  forms::Twips top = 0;
  for (const char* caption : {"Auto Interval:", "Other IP:", "UDP Enabled", "Label", "Data"}) {
    forms::Label& label = form.AddLabel("EditLBL");
    const std::string text = caption;
    // The width is the character count times the width of "0": "Auto Interval:" gets 14 of them.
    // With a proportional font this is no exact fit, and the label must still not wrap. The height
    // allows a fifth more than one line.
    label.Move(120, top, charWidth * static_cast<forms::Twips>(text.size()), 1.2f * lineHeight);
    label.SetCaption(text);
    labels.push_back(&label);
    top += 400;
  }
  ShowAndWait(form);
  for (forms::Label* label : labels) {
    QLabel* widget = Widget<QLabel>(*label);
    EXPECT_LE(widget->heightForWidth(widget->width()), QFontMetrics(widget->font()).height())
        << label->Caption() << " wraps";
  }
}

TEST_F(QtViewTest, ModelTimersRunAsQtTimers) {
  forms::Form& form = ws.CreateForm("F");
  forms::Timer& timer = form.AddTimer("UDPtimer");
  int ticks = 0;
  timer.OnTimer = [&] {
    // The timer is switched off inside its own third tick. Waiting 50 ms afterwards leaves room
    // for about ten more ticks at an interval of 5 ms, so a tick that still slipped through would
    // be counted.
    if (++ticks == 3) timer.SetEnabled(false);
  };
  timer.SetInterval(5);
  timer.SetEnabled(true);
  QTRY_COMPARE_WITH_TIMEOUT(ticks, 3, 5000);
  QTest::qWait(50);
  EXPECT_EQ(ticks, 3);
}

// Answers the next modal box once it is up.
template <class F>
void WhenModal(F answer) {
  QTimer::singleShot(0, [answer] {
    QWidget* modal = nullptr;
    const bool up = QTest::qWaitFor(
        [&] { return (modal = QApplication::activeModalWidget()) != nullptr; }, 5000);
    if (up) answer(modal);
  });
}

TEST_F(QtViewTest, MessageBoxesWithoutIconCanBeAnswered) {
  // Shows that the answer ran to its end: a failed ASSERT inside it would leave only the lambda,
  // and the flag would stay false.
  bool checked = false;
  WhenModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->windowTitle(), "Confirm Delete");
    EXPECT_EQ(box->text(), "Delete Set <b>A</b>?");
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
    for (QAbstractButton* button : box->buttons()) EXPECT_TRUE(button->icon().isNull());
    checked = true;
    box->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(ws.MessageBox("Delete Set <b>A</b>?", "Confirm Delete", forms::MessageButtons::YesNo,
                          forms::DefaultButton::First),
            forms::MessageResult::No);
  EXPECT_TRUE(checked);
  // Clicks the default button instead of OK by name, so it also checks that a box with a single
  // button has a default.
  WhenModal([](QWidget* w) { static_cast<QMessageBox*>(w)->defaultButton()->click(); });
  EXPECT_EQ(ws.MessageBox("Set Label Already Exists.", "New Set", forms::MessageButtons::Ok,
                          forms::DefaultButton::First),
            forms::MessageResult::Ok);
}

// Right after one box closes Qt may have no active window, or another program's: the next box
// still opens over the model's active form, not in the middle of the screen.
TEST_F(QtViewTest, BoxesOpenOverTheModelsActiveFormWhateverQtHasActive) {
  forms::Form& form = ShownForm("Picker");
  ShowAndWait(form);
  // A window outside the model that becomes Qt's active one. A view that asked Qt for the active
  // window would give the boxes this parent instead of the form's window.
  QWidget stray;
  stray.show();
  stray.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&stray));
  QWidget* messageOwner = nullptr;
  WhenModal([&](QWidget* w) {
    messageOwner = w->parentWidget();
    static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
  });
  ws.MessageBox("Set Label Already Exists.", "New Set", forms::MessageButtons::Ok,
                forms::DefaultButton::First);
  EXPECT_EQ(messageOwner, view.WidgetOf(form));
  QWidget* inputOwner = nullptr;
  WhenModal([&](QWidget* w) {
    inputOwner = w->parentWidget();
    static_cast<QInputDialog*>(w)->reject();
  });
  ws.InputBox("New Set Label:", "New Set", "");
  EXPECT_EQ(inputOwner, view.WidgetOf(form));
}

TEST_F(QtViewTest, InputBoxesTellCancelFromAnEmptyAnswer) {
  WhenModal([](QWidget* w) {
    auto* dialog = qobject_cast<QInputDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(), "New Set Label:");
    for (QLabel* label : dialog->findChildren<QLabel*>())
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // Keeps the loop above from passing just because it found no label to look at.
    EXPECT_FALSE(dialog->findChildren<QLabel*>().isEmpty());
    dialog->setTextValue(QString::fromUtf8("caf\xc3\xa9"));
    dialog->accept();
  });
  // The answer comes back in the model's one byte per character, so é returns as 0xe9.
  EXPECT_EQ(ws.InputBox("New Set Label:", "New Set", ""), std::optional<std::string>("caf\xe9"));
  WhenModal([](QWidget* w) {
    static_cast<QInputDialog*>(w)->setTextValue("");
    static_cast<QInputDialog*>(w)->accept();
  });
  // The box opens with "x" and the operator clears it. That is an answer, an empty text, and
  // differs from the cancelled box below, which gives no value.
  EXPECT_EQ(ws.InputBox("Find Set Label:", "Find Set", "x"), std::optional<std::string>(""));
  WhenModal([](QWidget* w) { static_cast<QInputDialog*>(w)->reject(); });
  EXPECT_EQ(ws.InputBox("Find Set Label:", "Find Set", ""), std::nullopt);
}

TEST_F(QtViewTest, SaveFileBoxesGiveTheChosenPathWithTheTypesExtensionOrNothing) {
  TempDir folder;
  const QString chosen = folder.path() + QStringLiteral("/results");
  WhenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Save Link Test Results");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"JSON files (*.json)"});
    // The name is chosen without an extension, and the result must end in ".json", taken from the
    // type in the request. That also produces the filter text "JSON files (*.json)".
    dialog->selectFile(chosen);
    // QFileDialog declares its accept as protected, while it is public in QDialog. The call
    // through the base class is virtual and still runs the file dialog's version.
    static_cast<QDialog*>(dialog)->accept();
  });
  const forms::SaveFileRequest request{
      "Save Link Test Results", "linktest.json", {{"JSON files", "json"}}};
  EXPECT_EQ(ws.SaveFileName(request),
            std::optional<std::string>(folder.path().toStdString() + "/results.json"));
  WhenModal([](QWidget* w) { static_cast<QFileDialog*>(w)->reject(); });
  EXPECT_EQ(ws.SaveFileName(request), std::nullopt);
}

TEST_F(QtViewTest, NoTickRunsWhileAModalBoxIsOpen) {
  forms::Form& form = ws.CreateForm("F");
  forms::Timer& timer = form.AddTimer("T");
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  timer.SetInterval(1);
  timer.SetEnabled(true);
  // Starts at -1 so that an answer that never ran cannot pass for a count of 0 ticks.
  int ticksWhileOpen = -1;
  WhenModal([&](QWidget* w) {
    const int before = ticks;
    // At an interval of 1 ms this wait would see many ticks if the timer ran on, although the
    // box's event loop is processing events all the while.
    QTest::qWait(30);
    ticksWhileOpen = ticks - before;
    static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
  });
  ws.MessageBox("Wait", "T", forms::MessageButtons::Ok, forms::DefaultButton::First);
  EXPECT_EQ(ticksWhileOpen, 0);
  timer.SetEnabled(false);
}

// Every way the model restarts a timer leaves it ticking: after a modal box closed, with a new
// interval while running, and switched off and on again.
TEST_F(QtViewTest, TicksGoOnAfterAModalBoxANewIntervalAndASwitchBackOn) {
  forms::Form& form = ws.CreateForm("F");
  forms::Timer& timer = form.AddTimer("T");
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  timer.SetInterval(1);
  timer.SetEnabled(true);
  WhenModal([](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click(); });
  ws.MessageBox("Wait", "T", forms::MessageButtons::Ok, forms::DefaultButton::First);
  // Runs the restart and then waits for three more ticks, not one: a single tick could be left
  // over from before, while three show that the timer keeps repeating.
  const auto ticksAfter = [&](const auto& restart) {
    restart();
    const int before = ticks;
    return QTest::qWaitFor([&] { return ticks >= before + 3; }, 5000);
  };
  EXPECT_TRUE(ticksAfter([] {})) << "after the box";
  EXPECT_TRUE(ticksAfter([&] { timer.SetInterval(2); })) << "with a new interval";
  timer.SetEnabled(false);
  const int stopped = ticks;
  QTest::qWait(20);
  EXPECT_EQ(ticks, stopped) << "switched off";
  EXPECT_TRUE(ticksAfter([&] { timer.SetEnabled(true); })) << "switched on again";
  timer.SetEnabled(false);
}

// --- The tick timer: between idle ticks it waits by itself; nothing else waits for it ----------

TEST(TickTimerTest, IdleTicksAtOneMillisecondLetEveryOtherEventThrough) {
  int ticks = 0;
  TickTimer timer([&] {
    ++ticks;
    // The callback's result tells the timer whether the tick changed the view. With false the
    // timer may go on waiting by itself, which is when other events risk being held up; the next
    // test covers true.
    return false;  // nothing changed on screen
  });
  // The test is about the timer's way of waiting under GLib. With another event loop the checks
  // below would say nothing about it, so it stops here.
  ASSERT_TRUE(timer.WakesFromGlib()) << "the loop here is GLib's";
  timer.Start(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 20; }, 5000));

  bool timed = false;
  QTimer::singleShot(20, [&] { timed = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return timed; }, 5000)) << "a Qt timer still fires";

  bool posted = false;
  QObject receiver;
  std::thread poster([&] {
    QMetaObject::invokeMethod(
        &receiver, [&] { posted = true; }, Qt::QueuedConnection);
  });
  // The thread has ended before the wait starts, so the event is already in the queue, and the
  // check is whether the ticks let it through.
  poster.join();
  EXPECT_TRUE(QTest::qWaitFor([&] { return posted; }, 5000)) << "an event from a thread arrives";

  const int before = ticks;
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= before + 20; }, 5000)) << "the ticks go on";
  timer.Stop();
  const int stopped = ticks;
  QTest::qWait(20);
  EXPECT_EQ(ticks, stopped) << "a stopped timer raises no tick";
  timer.Start(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= stopped + 20; }, 5000))
      << "started again, it ticks";
  timer.Stop();
}

// A tick that changed the view hands back to the loop, which shows the change before the next.
TEST(TickTimerTest, ATickThatChangedTheViewLetsTheLoopRunBeforeTheNext) {
  QLabel label;
  label.show();
  int ticks = 0;
  int ticksWithTheChangeUnseen = 0;
  // Starts as true because no change is outstanding before the first tick. Each tick then sets it
  // to false and queues a call that sets it back; if the next tick came before the loop ran that
  // call, it would be counted.
  bool seen = true;
  QObject receiver;
  TickTimer timer([&] {
    ++ticks;
    if (!seen) ++ticksWithTheChangeUnseen;
    seen = false;
    // What the loop must run before the next tick: a queued call stands for the view's update.
    QMetaObject::invokeMethod(
        &receiver, [&] { seen = true; }, Qt::QueuedConnection);
    return true;
  });
  timer.Start(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 20; }, 5000));
  timer.Stop();
  EXPECT_EQ(ticksWithTheChangeUnseen, 0);
}

// Work another thread posts to the model runs from the event loop on this thread, and not while
// a modal box is open inside another handler: it waits for the box to close.
TEST_F(QtViewTest, PostedWorkRunsFromTheEventLoopAndWaitsForAModalBox) {
  std::vector<std::thread::id> ran;
  // The poster is fetched on this thread and moved into the other one, which uses nothing else of
  // the view. The list needs no lock, because the posted work that writes to it runs on this
  // thread.
  std::thread poster([posted = ws.Posted(), &ran] {
    posted->Post([&ran] { ran.push_back(std::this_thread::get_id()); });
  });
  poster.join();
  // The thread has finished posting, but no event loop has run here since, so the work must still
  // be waiting. The recorded thread id then shows where it ran.
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ran.empty(); }, 5000));
  EXPECT_EQ(ran, std::vector<std::thread::id>{std::this_thread::get_id()});

  int ranWhileOpen = -1;
  WhenModal([&](QWidget* w) {
    std::thread([posted = ws.Posted(), &ran] {
      posted->Post([&ran] { ran.push_back(std::this_thread::get_id()); });
    }).join();
    QTest::qWait(30);
    // One entry is left from the first part of the test, so it is subtracted. The expected 0 means
    // that the second piece of work is still held back, and the wait after the box closes sees it
    // arrive.
    ranWhileOpen = static_cast<int>(ran.size()) - 1;
    static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
  });
  ws.MessageBox("Wait", "T", forms::MessageButtons::Ok, forms::DefaultButton::First);
  EXPECT_EQ(ranWhileOpen, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }, 5000));
}

TEST(QtText, MultiLinePositionsMapBetweenCrLfAndQtLineBreaks) {
  const std::string ansi = "ab\r\ncd\re";
  EXPECT_EQ(MultiLineToQt(ansi), "ab\ncd\ne");
  EXPECT_EQ(MultiLineToAnsi("ab\ncd"), "ab\r\ncd");
  // In the model text "c" is at position 4, after "ab" and the two bytes of the line break. Qt has
  // one character there, so its position is 3, and the next check maps it back.
  EXPECT_EQ(MultiLinePositionToQt(ansi, 4), 3);
  EXPECT_EQ(MultiLinePositionToAnsi("ab\ncd", 3), 4);
  // The euro sign has a byte of its own, 0x80. The snowman has none and becomes a question mark.
  EXPECT_EQ(ToAnsi(QString::fromUtf8("\xe2\x82\xac\xe2\x98\x83")), "\x80?");
}

// A character outside the Basic Multilingual Plane is two Qt units but one "?" in the model, so
// the caret after it is one byte further on, not two.
TEST(QtText, ACaretAfterACharacterBeyondTheBmpMapsToTheByteAfterItsQuestionMark) {
  const QString typed = QString::fromUtf8("a\xf0\x9f\x98\x80\nb");  // a, U+1F600, LF, b
  ASSERT_EQ(MultiLineToAnsi(typed), "a?\r\nb");
  // Qt counts a as 0, the character as 1 and 2, the line feed as 3 and b as 4. Position 3 follows
  // two model bytes, "a?"; position 4 also passes CR and LF, which makes 4; position 5 is the end
  // in both.
  EXPECT_EQ(MultiLinePositionToAnsi(typed, 3), 2);
  EXPECT_EQ(MultiLinePositionToAnsi(typed, 4), 4);
  EXPECT_EQ(MultiLinePositionToAnsi(typed, 5), 5);
}

TEST(QtPlatform, AnExplicitPlatformIsLeftAlone) {
  // The variable was set in main before any test ran. A platform already chosen must be reported
  // as such and left in the environment unchanged.
  EXPECT_EQ(ChooseQtPlatform(), QtPlatformChoice::Explicit);
  EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "offscreen");
}

// A destroyed form's window and widgets go, whichever of its own events destroyed it: the close
// box, a button, a menu item picked by keys, a tick of its own (the sanitizer build sees any use
// of what was freed). The view mirrors nothing more of it, and another form works on.
TEST_F(QtViewTest, ADestroyedFormsWindowAndWidgetsGoEvenFromItsOwnEvents) {
  enum class Way { kCloseBox, kButton, kMenu, kTick };
  for (const Way way : {Way::kCloseBox, Way::kButton, Way::kMenu, Way::kTick}) {
    SCOPED_TRACE(static_cast<int>(way));
    forms::Form& stays = ShownForm("Stays");
    forms::TextBox& staysBox = stays.AddTextBox("T");
    staysBox.Move(120, 120, 2000, 300);
    forms::Form& form = ws.CreateForm("PerFile");
    form.SetCaption("Per file");
    form.SetClientSize(5865, 5310);
    forms::TextBox& box = form.AddTextBox("BoxTB");
    box.Move(120, 120, 2000, 300);
    forms::CommandButton& button = form.AddButton("GoCmd");
    button.SetCaption("&Go");
    button.Move(120, 600, 1200, 400);
    forms::MenuItem& file = form.AddMenu("menuFile", "&File");
    forms::MenuItem& close = form.AddMenuItem(file, "menuClose", "&Close");
    forms::Timer& timer = form.AddTimer("T");
    int ticks = 0;
    // All four handlers below are installed in every round, but only the one matching the current
    // way calls this, so each round destroys the form from inside exactly one kind of event.
    const auto destroy = [&] { ws.DestroyForm(form); };
    timer.OnTimer = [&] {
      ++ticks;
      if (way == Way::kTick) destroy();
    };
    timer.SetInterval(5);
    timer.SetEnabled(true);
    form.OnUnload = [&](bool&) {
      if (way == Way::kCloseBox) destroy();
    };
    button.Click = [&](int) {
      if (way == Way::kButton) destroy();
    };
    close.Click = [&](int) {
      if (way == Way::kMenu) destroy();
    };
    ShowAndWait(form);
    // A QPointer turns null when its object is deleted, so the test can watch the widgets go
    // without touching freed memory. The action is tracked separately, as it is no widget.
    QPointer<QWidget> window = view.WidgetOf(form);
    QPointer<QWidget> boxWidget = view.WidgetOf(box);
    QPointer<QWidget> buttonWidget = view.WidgetOf(button);
    QPointer<QObject> action = view.ActionOf(close);
    ASSERT_TRUE(window && boxWidget && buttonWidget && action);

    switch (way) {
      case Way::kCloseBox:
        window->close();
        break;
      case Way::kButton:
        QTest::mouseClick(buttonWidget, Qt::LeftButton);
        break;
      case Way::kMenu: {
        // Goes through the real popup, so the form is destroyed while its menu is still handling
        // the key. Return picks the entry, the only one in the menu.
        QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
        QWidget* menu = QApplication::activePopupWidget();
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, Qt::Key_Return);
        break;
      }
      case Way::kTick:
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.Destroyed(); }, 5000));
        break;
    }
    ASSERT_TRUE(form.Destroyed());
    EXPECT_EQ(view.WidgetOf(form), nullptr);
    EXPECT_EQ(view.WidgetOf(box), nullptr);
    // After the wait that follows, only the pointers, the tick count and the other form are used;
    // neither the destroyed form nor its controls may be touched from there on.
    box.SetText("late");  // mirrored nowhere
    // The event loop deletes the window with its widgets and actions; the model frees the form.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
    EXPECT_TRUE(boxWidget.isNull() && buttonWidget.isNull() && action.isNull());
    const int ticksGone = ticks;
    // Eight intervals of 5 ms, enough for a timer that survived its form to give itself away.
    QTest::qWait(40);
    EXPECT_EQ(ticks, ticksGone) << "its timer ticks no more";
    EXPECT_EQ(ws.Forms().size(), 1u);
    ShowAndWait(stays);
    staysBox.SetText("still here");
    EXPECT_EQ(Widget<QLineEdit>(staysBox)->text(), "still here");
    // Removes the second form too, so that the next round again starts with an empty list of forms
    // and can expect exactly one to remain.
    ws.DestroyForm(stays);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ws.Forms().empty(); }, 5000));
    QTest::qWait(10);  // the posted free has run
  }
}

}  // namespace
}  // namespace qtview

int main(int argc, char** argv) {
  // Has to come before QApplication, whose constructor picks the platform. The offscreen platform
  // lets the tests run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Widgets need an application object, and Qt allows one at a time, so a single one serves the
  // whole run while each test on the fixture gets a view of its own.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
