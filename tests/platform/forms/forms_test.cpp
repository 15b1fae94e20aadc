// The forms model's rules as the windows of the program rely on them, driven headless.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/forms/headless_driver.h"

namespace forms {
namespace {

// GoogleTest builds this fixture anew for each test, so each starts with its own driver, no forms
// and an empty event list.
class FormsTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, and ws is taken from the driver, so the
  // driver has to stay above it.
  HeadlessDriver driver;
  WindowSystem& ws = driver.System();
  std::vector<std::string> events;

  // Logs the focus events of one control as name, index and kind, such as "A0.Got"; a control
  // outside an indexed set passes index 0. It assigns the handlers, so it replaces any the control
  // had, and whatever happened before the call is not in the log.
  void Record(Control& c, const std::string& name) {
    c.GotFocus = [this, name](int i) { events.push_back(name + std::to_string(i) + ".Got"); };
    c.LostFocus = [this, name](int i) { events.push_back(name + std::to_string(i) + ".Lost"); };
  }
};

// --- Scroll bar: Change follows every change of the value, and only a change ---------------

struct ScrollCase {
  const char* name;
  int min, max, start;
  // A plain function pointer, so only a lambda without captures fits; a case can reach nothing but
  // the bar it is handed.
  void (*act)(ScrollBar&);
  int expectedValue;
  // Counts only what act causes, not the setting up of the range and start value.
  int expectedChanges;
};

// FormsTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ScrollBarChange : public FormsTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollBarChange, RaisesChangeExactlyWhenTheValueMoves) {
  const ScrollCase& c = GetParam();
  Form& form = ws.CreateForm("F");
  ScrollBar& vs = form.AddScrollBar("VS");
  // The range goes in before the start value, because a value outside the current range is pulled
  // to its edge. A start of 50 for the range 10 to 100 must meet that range, not the one the bar
  // was made with.
  vs.SetMin(c.min);
  vs.SetMax(c.max);
  vs.SetValue(c.start);
  int changes = 0;
  std::vector<int> seen;
  // Attached only after the range and start are set, so their changes are not counted.
  vs.Change = [&](int) {
    ++changes;
    seen.push_back(vs.Value());
  };
  c.act(vs);
  EXPECT_EQ(vs.Value(), c.expectedValue);
  EXPECT_EQ(changes, c.expectedChanges);
  // When no change is expected this list is empty and the loop checks nothing; the count above
  // covers those cases.
  for (int v : seen) EXPECT_EQ(v, c.expectedValue) << "Change sees the new value";
}

// The value is held between min and max, whichever of them moves. With 0 to 100 and a value of 80,
// SetMax(30) pulls the value to 30 and raises one Change; with a value of 20 the same call leaves
// it alone and raises none.
INSTANTIATE_TEST_SUITE_P(
    Rules, ScrollBarChange,
    ::testing::Values(
        ScrollCase{"SetFromCode", 0, 100, 0, [](ScrollBar& s) { s.SetValue(40); }, 40, 1},
        ScrollCase{"SameValueRaisesNothing", 0, 100, 40, [](ScrollBar& s) { s.SetValue(40); }, 40,
                   0},
        ScrollCase{"AboveMaxIsKeptAtMax", 0, 100, 0, [](ScrollBar& s) { s.SetValue(500); }, 100, 1},
        ScrollCase{"BelowMinIsKeptAtMin", 10, 100, 50, [](ScrollBar& s) { s.SetValue(-5); }, 10, 1},
        ScrollCase{"LoweringMaxPullsTheValue", 0, 100, 80, [](ScrollBar& s) { s.SetMax(30); }, 30,
                   1},
        ScrollCase{"MaxAboveValueLeavesIt", 0, 100, 20, [](ScrollBar& s) { s.SetMax(30); }, 20, 0},
        ScrollCase{"StepsMoveNothing", 0, 100, 20,
                   [](ScrollBar& s) {
                     // Setting how far a step goes is not itself a step: the value stays at 20 and
                     // Change stays silent.
                     s.SetSmallChange(7);
                     s.SetLargeChange(70);
                   },
                   20, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// --- Indexed sets ------------------------------------------------------------------------------

TEST_F(FormsTest, NewElementCopiesTheDesignElementStartsHiddenAndPassesItsIndex) {
  Form& form = ws.CreateForm("F");
  // The set has its element 0 from the start, without a Load; it is the design element that later
  // ones are modelled on.
  auto& boxes = form.AddTextBoxArray("EditTB");
  TextBox& first = boxes[0];
  // These values are given before Load(2), so that the new element has something distinctive to
  // take over.
  first.Move(120, 360, 4215, 310);
  first.SetForeColor(Color::Rgb(0, 0, 64));
  first.SetMaxLength(12);
  std::vector<int> gotIndices;
  // Assigned to element 0 alone and before the load, yet it also answers for element 2. The index
  // argument is the handler's way to tell which element raised the event.
  first.GotFocus = [&](int index) { gotIndices.push_back(index); };
  form.Show();

  // Index 1 is skipped on purpose. A set may have gaps, so UBound is the highest index, here 2,
  // and not a count; code that walks a set has to ask Exists for each index.
  TextBox& third = boxes.Load(2);
  EXPECT_FALSE(third.Visible());
  EXPECT_EQ(third.Index(), 2);
  EXPECT_EQ(third.Name(), "EditTB");
  EXPECT_EQ(third.Width(), 4215);
  EXPECT_EQ(third.Height(), 310);
  EXPECT_EQ(third.ForeColor(), Color::Rgb(0, 0, 64));
  EXPECT_EQ(third.MaxLength(), 12);
  EXPECT_EQ(&boxes.Load(2), &third) << "loading an existing element creates nothing";
  EXPECT_FALSE(boxes.Exists(1));
  EXPECT_EQ(boxes.UBound(), 2);

  // A loaded element starts hidden, and a hidden control is passed over for the focus, so it is
  // shown first.
  third.SetVisible(true);
  third.SetFocus();
  // The 0 comes from Show, which focuses the first box, and the 2 from SetFocus on the loaded one.
  EXPECT_EQ(gotIndices, (std::vector<int>{0, 2}));
}

TEST_F(FormsTest, MenuItemSetElementsStandInIndexOrderAfterTheirSet) {
  Form& form = ws.CreateForm("F");
  MenuItem& file = form.AddMenu("menuFile", "&File");
  auto& acts = form.AddMenuItemArray(file, "menuAct", "Action1");
  // Exit joins the menu before elements 1 and 2 are loaded. Were loaded elements simply appended,
  // they would end up below it.
  MenuItem& exit = form.AddMenuItem(file, "menuExit", "E&xit");
  std::vector<int> clicked;
  acts[0].Click = [&](int index) { clicked.push_back(index); };
  // Loaded out of order, 2 before 1, so that the places checked below can come only from the
  // indices and not from the order of loading.
  acts.Load(2);
  acts.Load(1);
  ASSERT_EQ(file.Items().size(), 4u);
  EXPECT_EQ(file.Items()[0], &acts[0]);
  EXPECT_EQ(file.Items()[1], &acts[1]);
  EXPECT_EQ(file.Items()[2], &acts[2]);
  EXPECT_EQ(file.Items()[3], &exit);
  EXPECT_FALSE(acts[2].Visible());
  // The access key comes from the caption set here: "&Delete" is what lets the key 'd' pick this
  // item once Alt+F has opened its menu. The item must be visible too, since Load left it hidden.
  acts[2].SetVisible(true);
  acts[2].SetCaption("&Delete");
  form.Show();
  driver.Alt('f');
  driver.MenuKey('d');
  EXPECT_EQ(clicked, (std::vector<int>{2}));
}

// --- Focus ---------------------------------------------------------------------------------------

TEST_F(FormsTest, FocusMovesRaiseLostFocusOfTheOldControlThenGotFocusOfTheNew) {
  Form& form = ws.CreateForm("F");
  TextBox& a = form.AddTextBox("A");
  Label& label = form.AddLabel("L");
  CommandButton& b = form.AddButton("B");
  CheckBox& c = form.AddCheckBox("C");
  Record(a, "A");
  Record(b, "B");
  Record(c, "C");
  label.SetCaption("not a tab stop");
  // The tab order is made C, A, B, unlike the order of creation, so the events show which of the
  // two is followed.
  c.SetTabIndex(0);  // the check box comes first in the tab order
  a.SetTabIndex(1);
  b.SetTabIndex(2);
  form.Show();
  // Show has focused C. Tab goes to A, Shift+Tab back to C, and the second Shift+Tab wraps from
  // the first stop to the last, B, without stopping at the label. The click then moves the focus
  // to A directly.
  driver.Tab();
  driver.ShiftTab();
  driver.ShiftTab();
  driver.Click(a);
  EXPECT_EQ(events, (std::vector<std::string>{"C0.Got", "C0.Lost", "A0.Got", "A0.Lost", "C0.Got",
                                              "C0.Lost", "B0.Got", "B0.Lost", "A0.Got"}));
}

TEST_F(FormsTest, TabSkipsHiddenAndDisabledControls) {
  Form& form = ws.CreateForm("F");
  TextBox& a = form.AddTextBox("A");
  TextBox& hidden = form.AddTextBox("H");
  TextBox& disabled = form.AddTextBox("D");
  TextBox& z = form.AddTextBox("Z");
  hidden.SetVisible(false);
  disabled.SetEnabled(false);
  form.Show();
  EXPECT_EQ(ws.FocusedControl(), &a);
  // From A the next stop is Z, past the hidden and the disabled box; one more Tab wraps round to
  // A.
  driver.Tab();
  EXPECT_EQ(ws.FocusedControl(), &z);
  driver.Tab();
  EXPECT_EQ(ws.FocusedControl(), &a);
}

// A control that can no longer take the focus hands it on as Tab would, so the keys still reach
// the form; the last one left hands it to nobody.
TEST_F(FormsTest, HidingOrDisablingTheFocusedControlMovesTheFocusToTheNextInTabOrder) {
  Form& form = ws.CreateForm("F");
  TextBox& a = form.AddTextBox("A");
  TextBox& b = form.AddTextBox("B");
  ScrollBar& bar = form.AddScrollBar("VS");
  // The tab order becomes A, the bar, B. When the bar goes, the focus must therefore move on to B,
  // the next stop, and not to A, which comes first in the form.
  b.SetTabIndex(2);
  bar.SetTabIndex(1);  // between A and B
  form.Show();
  bar.SetFocus();
  Record(b, "B");
  bar.SetVisible(false);
  EXPECT_EQ(ws.FocusedControl(), &b);
  // Checked before B is disabled, so its LostFocus is not yet in the list.
  EXPECT_EQ(events, (std::vector<std::string>{"B0.Got"}));
  b.SetEnabled(false);
  EXPECT_EQ(ws.FocusedControl(), &a) << "past the last control the order starts again";
  a.SetVisible(false);
  EXPECT_EQ(ws.FocusedControl(), nullptr) << "no control is left to take it";
}

// A form built anew starts its activation at the top of its tab order.
TEST_F(FormsTest, AFormThatForgetsItsActiveControlStartsAtItsFirst) {
  Form& form = ws.CreateForm("F");
  TextBox& a = form.AddTextBox("A");
  CommandButton& button = form.AddButton("B");
  form.Show();
  button.SetFocus();
  form.Hide();
  // Without this call the second Show would give the focus back to the button, the control that
  // had it when the form was hidden.
  form.ForgetActiveControl();
  form.Show();
  EXPECT_EQ(ws.FocusedControl(), &a);
}

TEST_F(FormsTest, ALostFocusHandlerThatMovesTheFocusWins) {
  Form& form = ws.CreateForm("F");
  TextBox& a = form.AddTextBox("A");
  TextBox& b = form.AddTextBox("B");
  TextBox& c = form.AddTextBox("C");
  form.Show();
  int bGot = 0;
  b.GotFocus = [&](int) { ++bGot; };
  // Tab is on its way from A to B when this runs. The focus it sets on C stands, and the move to B
  // is given up: B never gets a GotFocus that would have to be undone.
  a.LostFocus = [&](int) { c.SetFocus(); };
  driver.Tab();
  EXPECT_EQ(ws.FocusedControl(), &c);
  EXPECT_EQ(bGot, 0);
}

TEST_F(FormsTest, HidingAFormTakesTheFocusAwayAndShowingItGivesBackTheLastControl) {
  Form& main = ws.CreateForm("Main");
  TextBox& mainBox = main.AddTextBox("T");
  CommandButton& mainButton = main.AddButton("B");
  Form& editor = ws.CreateForm("Edit");
  TextBox& editBox = editor.AddTextBox("E");
  Record(mainButton, "M");
  Record(editBox, "E");
  main.Show();
  mainButton.SetFocus();
  // The way the program puts one form in front of another: the main form is disabled but stays
  // visible while the editor is open, then is enabled and shown again.
  main.SetEnabled(false);
  editor.Show();
  EXPECT_EQ(ws.FocusedControl(), &editBox);
  driver.Type("x");
  editor.Hide();
  // The main form is still disabled here, so the focus falls to nobody. That is why the caller has
  // to enable it and show it again.
  EXPECT_EQ(ws.FocusedControl(), nullptr);
  main.SetEnabled(true);
  // The form is already visible; Show makes it the active one and returns the focus to the button
  // it had last, not to the text box that is first in its tab order.
  main.Show();
  EXPECT_EQ(ws.FocusedControl(), &mainButton);
  EXPECT_EQ(ws.ActiveForm(), &main);
  EXPECT_EQ(mainBox.Text(), "");
  EXPECT_EQ(editBox.Text(), "x");
  EXPECT_EQ(events, (std::vector<std::string>{"M0.Got", "M0.Lost", "E0.Got", "E0.Lost", "M0.Got"}));
}

// --- Keys --------------------------------------------------------------------------------------

struct KeyCase {
  const char* name;
  bool multiLine;
  // With 0 there is no limit: the cases that pass 0 get their whole text in.
  int maxLength;
  // Each byte is one key. The text ends at the first NUL, so key code 0 cannot be typed this way.
  const char* typed;
  const char* expected;
};

class TypingIntoATextBox : public FormsTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TypingIntoATextBox, KeyPressMayDiscardOrReplaceEachCharacter) {
  const KeyCase& c = GetParam();
  Form& form = ws.CreateForm("F");
  TextBox& box = form.AddTextBox("T", c.multiLine);
  box.SetMaxLength(c.maxLength);
  std::vector<int> codes;
  // The key comes by reference, and what the handler leaves in it is what the box receives. Typing
  // "1-2" calls it three times, the '-' becomes 0 and the text ends as "12".
  box.KeyPress = [&](int, int& key) {
    codes.push_back(key);
    if (key == '-') key = 0;    // discarded
    if (key == '*') key = '+';  // replaced
  };
  form.Show();
  driver.Type(c.typed);
  EXPECT_EQ(box.Text(), c.expected);
  // Keys that never reach the text are counted too: "abcd" with a limit of 3 gives four codes but
  // only "abc".
  EXPECT_EQ(codes.size(), std::string(c.typed).size()) << "every key reaches KeyPress";
}

// Enter arrives as a single '\r'; a multi-line box stores it as "\r\n", while a one-line box drops
// it. Backspace removes the character before the caret, so "ab", backspace, "c" gives "ac". Bytes
// above 0x7F stay single bytes and are not turned into another encoding.
INSTANTIATE_TEST_SUITE_P(
    Rules, TypingIntoATextBox,
    ::testing::Values(KeyCase{"Plain", false, 0, "abc", "abc"},
                      KeyCase{"DiscardedNeverArrives", false, 0, "1-2", "12"},
                      KeyCase{"ReplacedArrivesReplaced", false, 0, "1*2", "1+2"},
                      KeyCase{"BackspaceDeletes", false, 0, "ab\bc", "ac"},
                      KeyCase{"MaxLengthHolds", false, 3, "abcd", "abc"},
                      KeyCase{"EnterIgnoredOnOneLine", false, 0, "a\rb", "ab"},
                      KeyCase{"EnterBreaksMultiLine", true, 0, "a\rb", "a\r\nb"},
                      KeyCase{"ClipboardCodesAreNoText", false, 0, "a\x03\x16\x18", "a"},
                      KeyCase{"AnsiBytesKept", false, 0, "\xe9\x80", "\xe9\x80"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FormsTest, EscDiscardedOnAButtonDoesNotPressItAndSpacePressesIt) {
  Form& form = ws.CreateForm("F");
  CommandButton& button = form.AddButton("B");
  int clicks = 0;
  int escapes = 0;
  button.Click = [&](int) { ++clicks; };
  button.KeyPress = [&](int, int& key) {
    if (key == 27) {
      // Setting the key to 0 discards it before the button acts on it, so Esc is counted here but
      // raises no Click.
      key = 0;
      ++escapes;
    }
  };
  form.Show();
  driver.Esc();
  EXPECT_EQ(escapes, 1);
  EXPECT_EQ(clicks, 0);
  // Space and Enter also pass through KeyPress, but the handler leaves them alone, so each presses
  // the focused button once.
  driver.Key(' ');
  driver.Enter();
  EXPECT_EQ(clicks, 2);
}

TEST_F(FormsTest, GotFocusSelectionIsReplacedByTyping) {
  Form& form = ws.CreateForm("F");
  TextBox& a = form.AddTextBox("A");
  TextBox& b = form.AddTextBox("B");
  b.SetText("old text");
  // Selects the whole text on arrival, as a field does that is meant to be overtyped. The focus
  // has to arrive by Tab for this to run, which is why another box is first in the form.
  b.GotFocus = [&](int) {
    b.SetSelStart(0);
    b.SetSelLength(static_cast<int>(b.Text().size()));
  };
  int changes = 0;
  // Attached after SetText, so the initial text is not counted.
  b.Change = [&](int) { ++changes; };
  form.Show();
  EXPECT_EQ(ws.FocusedControl(), &a);
  driver.Tab();
  driver.Type("7");
  // The 8 selected characters give way to the one typed: the text is "7", the caret stands after
  // it, and the replacement is a single Change rather than one for deleting and one for inserting.
  EXPECT_EQ(b.Text(), "7");
  EXPECT_EQ(b.SelStart(), 1);
  EXPECT_EQ(changes, 1);
}

// --- Check boxes ---------------------------------------------------------------------------------

TEST_F(FormsTest, CheckBoxTogglesAndRaisesClickOnEveryChangeOfValue) {
  Form& form = ws.CreateForm("F");
  CheckBox& check = form.AddCheckBox("C");
  int clicks = 0;
  // Click follows the value and not the mouse. Setting Greyed from code raises the first, Space
  // (Greyed to Checked) the second, the mouse click (Checked to Unchecked) the third. The last
  // SetValue changes nothing and raises none, and the mouse click is not counted twice.
  check.Click = [&](int) { ++clicks; };
  form.Show();
  check.SetValue(CheckValue::Greyed);
  driver.Key(' ');
  EXPECT_EQ(check.Value(), CheckValue::Checked);
  driver.Click(check);
  EXPECT_EQ(check.Value(), CheckValue::Unchecked);
  check.SetValue(CheckValue::Unchecked);
  EXPECT_EQ(clicks, 3);
}

// --- Closing and disabling
// ------------------------------------------------------------------------

TEST_F(FormsTest, CancelledUnloadKeepsTheWindowAndAcceptedUnloadHidesIt) {
  Form& form = ws.CreateForm("F");
  int loads = 0;
  bool refuse = true;
  int unloads = 0;
  form.OnLoad = [&] { ++loads; };
  form.OnUnload = [&](bool& cancel) {
    ++unloads;
    // Read through the reference at each close, so changing refuse below lets the second close
    // through with the same handler.
    cancel = refuse;
  };
  form.Show();
  form.Show();
  EXPECT_EQ(loads, 1) << "Load runs once, on first use";
  driver.Close(form);
  EXPECT_TRUE(form.Visible());
  EXPECT_TRUE(form.Loaded());
  refuse = false;
  // Both closes ask OnUnload, hence two unloads. Only the accepted one hides the form and marks it
  // as no longer loaded.
  driver.Close(form);
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(form.Loaded());
  EXPECT_EQ(unloads, 2);
}

TEST_F(FormsTest, ADisabledFormIgnoresCloseKeysClicksAndResizes) {
  Form& form = ws.CreateForm("F");
  form.SetClientSize(5865, 5310);
  TextBox& box = form.AddTextBox("T");
  CommandButton& button = form.AddButton("B");
  int unloads = 0;
  int clicks = 0;
  form.OnUnload = [&](bool&) { ++unloads; };
  button.Click = [&](int) { ++clicks; };
  form.Show();
  // Disabled only after Show, when the text box is already there to take the typed keys; an empty
  // text therefore shows that they were stopped.
  form.SetEnabled(false);
  driver.Close(form);
  driver.Type("abc");
  driver.Click(button);
  driver.Resize(form, 3000, 3000);
  EXPECT_EQ(unloads, 0);
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(box.Text(), "");
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(form.ScaleWidth(), 5865);
}

TEST_F(FormsTest, ResizeReportsTheNewClientArea) {
  Form& form = ws.CreateForm("F");
  form.AddMenu("menuSetup", "&Setup");
  form.SetClientSize(4830, 3135);
  std::vector<Twips> seen;
  form.OnResize = [&] { seen.push_back(form.ScaleHeight()); };
  form.Show();
  // The menu bar counts as part of the frame because this form has a menu. SetClientSize fixes the
  // inner area, so the outer height is 3135 plus these three; Resize below works the other way
  // round, taking the frame off an outer size.
  const Twips frameHeight = kHeadlessFrame.top + kHeadlessFrame.bottom + kHeadlessFrame.menuBar;
  EXPECT_EQ(form.Height(), 3135 + frameHeight);
  driver.Resize(form, 6000, 4000);
  EXPECT_EQ(form.ScaleWidth(), 6000 - kHeadlessFrame.left - kHeadlessFrame.right);
  // One entry only, although the handler was attached before Show: showing the form raises no
  // Resize of its own.
  EXPECT_EQ(seen, (std::vector<Twips>{4000 - frameHeight}));
  // Minimising raises Resize with a client height of 0, so a handler that lays out controls must
  // cope with having no room at all.
  form.SetWindowState(WindowState::Minimized);
  EXPECT_EQ(form.ScaleHeight(), 0);
  EXPECT_EQ(seen.back(), 0);
}

// A view that measures the real frame keeps the window's outer place and size: what the
// operator sees and what a placement remembers.
TEST_F(FormsTest, AMeasuredFrameKeepsTheOuterMeasuresAndTheClientTakesTheRest) {
  Form& form = ws.CreateForm("F");
  form.AddMenu("menuSetup", "&Setup");
  form.Move(1995, 1890, 6000, 5000);
  std::vector<Twips> heights;
  form.OnResize = [&] { heights.push_back(form.ScaleHeight()); };
  form.Show();
  // The frame takes 15 + 15 = 30 across and 300 + 75 + 285 = 660 down. The outer 6000 by 5000
  // stays, so the client area shrinks to 5970 by 4340, and one Resize tells of it.
  form.SetFrame(FrameMeasures{15, 300, 15, 75, 285});
  EXPECT_EQ(form.Left(), 1995);
  EXPECT_EQ(form.Top(), 1890);
  EXPECT_EQ(form.Width(), 6000);
  EXPECT_EQ(form.Height(), 5000);
  EXPECT_EQ(form.ScaleWidth(), 6000 - 30);
  EXPECT_EQ(form.ScaleHeight(), 5000 - 300 - 75 - 285);
  EXPECT_EQ(heights, (std::vector<Twips>{5000 - 660}));
}

// Maximised, the window shows a larger client area, but its normal placement is what it returns
// to and what is remembered.
TEST_F(FormsTest, MaximisedTheClientAreaIsTheShownOneAndTheNormalPlacementStays) {
  Form& form = ws.CreateForm("F");
  form.Move(1200, 900, 6000, 4800);
  std::vector<Twips> widths;
  form.OnResize = [&] { widths.push_back(form.ScaleWidth()); };
  form.Show();
  // Only noted while the window is in its normal state: no Resize comes and the client area is
  // unchanged until the window is maximised.
  form.SetMaximizedClientSize(19200, 15000);
  EXPECT_TRUE(widths.empty()) << "not maximised yet";
  form.SetWindowState(WindowState::Maximized);
  EXPECT_EQ(form.ScaleWidth(), 19200);
  EXPECT_EQ(form.ScaleHeight(), 15000);
  // Width, Height and Left go on giving the normal placement while maximised, so code that needs
  // the area on show must read ScaleWidth and ScaleHeight.
  EXPECT_EQ(form.Width(), 6000);
  EXPECT_EQ(form.Height(), 4800);
  EXPECT_EQ(form.Left(), 1200);
  form.SetWindowState(WindowState::Normal);
  EXPECT_EQ(form.ScaleWidth(), 6000 - kHeadlessFrame.left - kHeadlessFrame.right);
  EXPECT_EQ(widths, (std::vector<Twips>{19200, 6000 - kHeadlessFrame.left - kHeadlessFrame.right}));
}

// --- List box
// --------------------------------------------------------------------------------------

TEST_F(FormsTest, SortedListBoxKeepsItemDataWithItsRowWhereverTheRowMoves) {
  Form& form = ws.CreateForm("F");
  ListBox& list = form.AddListBox("LB", true);
  const std::vector<std::pair<std::string, int>> sets = {
      {"DELTA", 3}, {"alpha", 0}, {"Charlie", 2}, {"BRAVO", 1}};
  // AddItem returns the place the row took, and the data has to be set there before the next row
  // moves it. "DELTA" goes in at 0, "alpha" pushes it to 1, then "Charlie" and "BRAVO" each go in
  // at 1. The data numbers are the final places, so ItemData(i) equals i only if each number
  // travelled with its row.
  for (const auto& [text, data] : sets) list.SetItemData(list.AddItem(text), data);
  ASSERT_EQ(list.ListCount(), 4);
  // The order ignores case; by plain byte values "alpha" would come after "DELTA".
  const std::vector<std::string> order = {"alpha", "BRAVO", "Charlie", "DELTA"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.List(i), order[i]);
    EXPECT_EQ(list.ItemData(i), i);
  }
  list.SetListIndex(2);
  // New text does not sort the row again, so from here the list reads alpha, BRAVO, ZULU, DELTA
  // and is no longer in order.
  list.SetList(2, "ZULU");
  EXPECT_EQ(list.List(2), "ZULU") << "a retexted row keeps its place";
  list.RemoveItem(0);
  EXPECT_EQ(list.ListIndex(), 1) << "the selection follows its row";
  EXPECT_EQ(list.ItemData(list.ListIndex()), 2);
  // "A" sorts before the rest and goes in at 0, which moves ZULU, with its data 2, from row 1 back
  // to row 2.
  EXPECT_EQ(list.AddItem("A"), 0);
  EXPECT_EQ(list.NewIndex(), 0);
  EXPECT_EQ(list.ItemData(2), 2);
  // This removes the selected row itself, so nothing is selected afterwards; the selection does
  // not pass to a neighbour.
  list.RemoveItem(2);
  EXPECT_EQ(list.ListIndex(), -1);
  list.Clear();
  EXPECT_EQ(list.ListCount(), 0);
}

TEST_F(FormsTest, RowsAddedTogetherTakeTheirSortedPlacesAndTellOfOneChange) {
  Form& form = ws.CreateForm("F");
  ListBox& list = form.AddListBox("LB", true);
  list.SetItemData(list.AddItem("Charlie"), 2);
  list.SetListIndex(0);
  // Counts only notices about the rows. A change of selection or another property tells observers
  // as well and would blur the count.
  struct ItemChanges : ModelObserver {
    int count = 0;
    void ControlChanged(Control&, Property property) override {
      if (property == Property::Items) ++count;
    }
  } changes;
  ws.AddObserver(&changes);
  list.AddItems({{"delta", 3}, {"ALPHA", 0}, {"bravo", 1}});
  // An empty batch changes nothing and must tell nobody; the count of 1 belongs to the batch
  // above.
  list.AddItems({});
  // The observer is a local that goes before the window system does, so it has to be taken off
  // while it still exists.
  ws.RemoveObserver(&changes);
  EXPECT_EQ(changes.count, 1);
  const std::vector<std::string> order = {"ALPHA", "bravo", "Charlie", "delta"};
  ASSERT_EQ(list.ListCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.List(i), order[i]);
    EXPECT_EQ(list.ItemData(i), i);
  }
  EXPECT_EQ(list.ListIndex(), 2) << "the selection follows its row";
  // "bravo" is the last of the batch as given, though not the last in sorted order, and it stands
  // at place 1.
  EXPECT_EQ(list.NewIndex(), 1) << "the place of the last row added";
}

// Rows that sort equal (case-blind) or differ only past a shared start, a high byte, blanks, a
// NUL byte, or only after their first 16 characters (and in case only there), texts of 15, 16
// and 17 characters: added together they land where adding them one by one puts them, with the
// same selection and NewIndex.
TEST_F(FormsTest, RowsAddedTogetherLandWhereRowsAddedOneByOneDo) {
  using namespace std::string_literals;
  // The numbers serve to tell rows apart: several texts are equal, such as the three "abc" with 0,
  // 9 and 13, and only the data shows in which order they landed. The s suffix keeps the bytes
  // after a NUL, where a plain literal would end.
  const std::vector<ListBox::Item> items = {{"abc", 0},
                                            {"b = 3", 1},
                                            {"ABC", 2},
                                            {"Abc = 1", 4},
                                            {"ab c = -1", 6},
                                            {"\xE9", 7},
                                            {"a = 2", 8},
                                            {"abc", 9},
                                            {"B", 11},
                                            {"A", 12},
                                            {"abc", 13},
                                            {"abc\0"s, 14},
                                            {"ab\0c"s, 15},
                                            {"SET 1234567890123 = 7", 16},
                                            {"set 1234567890123 = 7", 17},
                                            {"SET 1234567890123", 18},
                                            {"SET 123456789012", 19},
                                            {"SET 12345678901", 20},
                                            {"SET 1234567890123 = 6", 21},
                                            {"SET 1234567890123\0"s, 22},
                                            {"SET 1234567890123 = 7", 23},
                                            {"SET 1234567890123 = 70", 24}};
  Form& form = ws.CreateForm("F");
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "into an empty list" : "into a list with a selected row");
    ListBox& oneByOne = form.AddListBox("LB", true);
    ListBox& together = form.AddListBox("LB2", true);
    for (ListBox* list : {&oneByOne, &together}) {
      if (empty) continue;
      // This row falls in the middle of the batch: "A" sorts before it and "B" after it. The
      // selected index therefore has to move as rows are put in above.
      list->SetItemData(list->AddItem("abc = 5"), 99);
      list->SetListIndex(0);
    }
    // The list filled row by row is the yardstick. No expected order is written out, so a change
    // to the sorting rule has to reach both ways of adding.
    for (const ListBox::Item& item : items)
      oneByOne.SetItemData(oneByOne.AddItem(item.text), item.data);
    together.AddItems(items);

    ASSERT_EQ(together.ListCount(), oneByOne.ListCount());
    for (int i = 0; i < oneByOne.ListCount(); ++i) {
      EXPECT_EQ(together.List(i), oneByOne.List(i)) << i;
      EXPECT_EQ(together.ItemData(i), oneByOne.ItemData(i)) << i;
    }
    EXPECT_EQ(together.ListIndex(), oneByOne.ListIndex());
    EXPECT_EQ(together.NewIndex(), oneByOne.NewIndex());
  }
}

TEST_F(FormsTest, DoubleClickAndKeysOnAListRow) {
  Form& form = ws.CreateForm("F");
  ListBox& list = form.AddListBox("LB", true);
  list.AddItem("B");
  list.AddItem("A");
  std::vector<std::string> seen;
  // Reads the selection rather than a row argument: the double-clicked row must already be
  // selected when this runs. The rows are sorted, so row 1 is "B" although it was added first.
  list.DblClick = [&](int) { seen.push_back("dbl:" + list.List(list.ListIndex())); };
  list.KeyPress = [&](int, int& key) {
    seen.push_back("key:" + std::to_string(key));
    key = 0;
  };
  form.Show();
  driver.DblClickListRow(list, 1);
  driver.Enter();
  EXPECT_EQ(seen, (std::vector<std::string>{"dbl:B", "key:13"}));
}

// --- Timers -------------------------------------------------------------------------------------

TEST_F(FormsTest, TimersFireOnTheVirtualClockOnlyWhileRunningAlsoOnADisabledForm) {
  Form& form = ws.CreateForm("F");
  Timer& fast = form.AddTimer("Fast");
  Timer& slow = form.AddTimer("Slow");
  std::vector<std::string> ticks;
  // The name comes by value because append changes it; the number added is the virtual time of the
  // tick, not real time.
  auto tick = [&](std::string name) { ticks.push_back(name.append(std::to_string(driver.Now()))); };
  fast.OnTimer = [&] { tick("f"); };
  slow.OnTimer = [&] { tick("s"); };
  fast.SetInterval(100);
  // An interval alone does not start a timer; it has to be enabled as well. The clock now stands
  // at 1000, and the times below count from there.
  driver.Advance(1000);
  EXPECT_TRUE(ticks.empty()) << "a disabled timer never fires";
  fast.SetEnabled(true);
  slow.SetInterval(250);
  slow.SetEnabled(true);
  form.SetEnabled(false);
  // The clock goes from 1000 to 1300: the fast timer ticks at 1100, 1200 and 1300, the slow one at
  // 1250. Ticks of different timers come in order of time, and neither the disabled form nor its
  // never being shown holds them back.
  driver.Advance(300);
  EXPECT_EQ(ticks, (std::vector<std::string>{"f1100", "f1200", "s1250", "f1300"}));
  ticks.clear();
  // An interval of 0 stops the timer although it is still enabled. The slow one keeps its rhythm:
  // 1250 + 250 = 1500, and its next tick would lie beyond 1600, where the clock stops.
  fast.SetInterval(0);
  driver.Advance(300);
  EXPECT_EQ(ticks, (std::vector<std::string>{"s1500"}));
}

TEST_F(FormsTest, ATimerSwitchedOffInItsOwnTickStops) {
  Form& form = ws.CreateForm("F");
  Timer& timer = form.AddTimer("T");
  int ticks = 0;
  timer.OnTimer = [&] {
    // The second tick, at 20, switches the timer off from inside its own handler. Left running, it
    // would tick 100 times in the 1000 ms.
    if (++ticks == 2) timer.SetEnabled(false);
  };
  timer.SetInterval(10);
  timer.SetEnabled(true);
  driver.Advance(1000);
  EXPECT_EQ(ticks, 2);
}

TEST_F(FormsTest, BoxesStandOnTheWindowColourAndTheOtherControlsOnTheFaceColour) {
  Form& form = ws.CreateForm("F");
  const Color face = Color::System(kSystemColorButtonFace);
  const Color window = Color::System(kSystemColorWindow);
  EXPECT_EQ(form.AddLabel("L").BackColor(), face);
  EXPECT_EQ(form.AddCheckBox("C").BackColor(), face);
  EXPECT_EQ(form.AddButton("B").BackColor(), face);
  EXPECT_EQ(form.AddTextBox("T").BackColor(), window);
  EXPECT_EQ(form.AddListBox("LB", true).BackColor(), window);
}

// --- Dialogs, menus, measures --------------------------------------------------------------------

TEST_F(FormsTest, DialogsTakeScriptedAnswersAndCancelIsNotAnEmptyAnswer) {
  // Answers are queued before the dialogs open, and those for input boxes are used in the order
  // given: first the empty text, then the cancel.
  driver.AnswerMessage(MessageResult::Yes);
  driver.AnswerInput(std::string());
  driver.AnswerInput(std::nullopt);
  EXPECT_EQ(
      ws.MessageBox("Delete Set A?", "Confirm Delete", MessageButtons::YesNo, DefaultButton::First),
      MessageResult::Yes);
  // An empty text is an answer, while no value means the box was cancelled; a caller must test for
  // the value before looking at the text.
  EXPECT_EQ(ws.InputBox("New Set Label:", "New Set", ""), std::optional<std::string>(""));
  EXPECT_EQ(ws.InputBox("Find Set Label:", "Find Set", ""), std::nullopt);
  EXPECT_EQ(driver.UnexpectedDialogs(), 0);
  // With no answer queued, the driver returns No, although the first button is the default, and
  // counts the dialog as unexpected. A test that forgets to script a confirmation therefore does
  // not confirm by accident.
  EXPECT_EQ(ws.MessageBox("Unasked", "T", MessageButtons::YesNo, DefaultButton::First),
            MessageResult::No);
  EXPECT_EQ(driver.UnexpectedDialogs(), 1);
  // Unexpected dialogs are recorded too: two message boxes and two input boxes, in the order they
  // were shown.
  ASSERT_EQ(driver.DialogsShown().size(), 4u);
  EXPECT_EQ(driver.DialogsShown()[0].title, "Confirm Delete");
  EXPECT_TRUE(driver.DialogsShown()[1].isInput);
  EXPECT_EQ(driver.DialogsShown()[2].text, "Find Set Label:");
}

TEST_F(FormsTest, ABarEntryWithoutItemsIsItselfACommand) {
  Form& form = ws.CreateForm("F");
  MenuItem& exit = form.AddMenu("MenuExit", "E&xit");
  MenuItem& confirm = form.AddMenuItem(exit, "MenuExitConfirm", "&Confirm");
  MenuItem& setup = form.AddMenu("menuSetupSys", "&Setup");
  std::vector<std::string> clicked;
  // Never expected to run: an entry with items only opens its menu, so "exit" must be missing from
  // the list at the end.
  exit.Click = [&](int) { clicked.push_back("exit"); };
  confirm.Click = [&](int) { clicked.push_back("confirm"); };
  setup.Click = [&](int) { clicked.push_back("setup"); };
  form.Show();
  EXPECT_FALSE(exit.IsCommand());
  EXPECT_TRUE(setup.IsCommand());
  // Setup has no items, so its access key raises its Click at once. Alt+X only opens the other
  // menu, and 'c' then picks Confirm. The last Alt+S falls on a disabled form and does nothing.
  driver.Alt('s');
  driver.Alt('x');
  driver.MenuKey('c');
  form.SetEnabled(false);
  driver.Alt('s');
  EXPECT_EQ(clicked, (std::vector<std::string>{"setup", "confirm"}));
}

TEST_F(FormsTest, ACheckItemShowsTheStateItsClickChoseAndNeverTogglesByItself) {
  Form& form = ws.CreateForm("F");
  MenuItem& link = form.AddMenu("MenuLink", "Lin&k");
  MenuItem& echo = form.AddMenuItem(link, "MenuLinkEcho", "&Echo");
  int clicks = 0;
  echo.Click = [&](int) {
    ++clicks;
    // The handler decides the state. If the item toggled by itself, the second click, which sets
    // nothing, would leave it unchecked.
    if (clicks == 1) echo.SetChecked(true);  // the second click refuses the change
  };
  form.Show();
  EXPECT_FALSE(echo.Checkable());
  echo.SetCheckable(true);
  EXPECT_TRUE(echo.Checkable());
  EXPECT_FALSE(echo.Checked());
  driver.Alt('k');
  driver.MenuKey('e');
  EXPECT_TRUE(echo.Checked());
  driver.Alt('k');
  driver.MenuKey('e');
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(echo.Checked());
}

TEST_F(FormsTest, AltAndALetterPressesTheButtonOrCheckBoxWithThatAccessKeyWhenNoMenuHasIt) {
  Form& form = ws.CreateForm("F");
  MenuItem& setup = form.AddMenu("menuSetupSys", "&Setup");
  CommandButton& start = form.AddButton("Start");
  start.SetCaption("&Start");
  CommandButton& stop = form.AddButton("Stop");
  stop.SetCaption("S&top");
  CheckBox& box = form.AddCheckBox("Box");
  // A doubled ampersand stands for the character itself, so the access key is the 'B' after the
  // single one.
  box.SetCaption("&Both && more");
  CommandButton& hidden = form.AddButton("Hidden");
  hidden.SetCaption("&Hidden");
  hidden.SetVisible(false);
  std::vector<std::string> pressed;
  setup.Click = [&](int) { pressed.push_back("setup"); };
  start.Click = [&](int) { pressed.push_back("start"); };
  stop.Click = [&](int) { pressed.push_back("stop"); };
  hidden.Click = [&](int) { pressed.push_back("hidden"); };
  form.Show();
  // Both Setup and Start have 'S' as their access key; the menu takes it and Start is not pressed.
  driver.Alt('s');  // the menu bar comes first
  driver.Alt('t');
  EXPECT_EQ(ws.FocusedControl(), &stop) << "the access key focuses the button it presses";
  driver.Alt('b');
  // A hidden button does not answer to its access key, nor does a disabled one below, so each of
  // these leaves the list as it was.
  driver.Alt('h');
  stop.SetEnabled(false);
  driver.Alt('t');
  EXPECT_EQ(pressed, (std::vector<std::string>{"setup", "stop"}));
  EXPECT_EQ(box.Value(), CheckValue::Checked);
}

TEST_F(FormsTest, SaveFileBoxesAndTheClipboardAreScriptedAndRecorded) {
  // Only one answer is queued for the two requests below, so the second is cancelled and counted
  // as unexpected.
  driver.AnswerSaveFile(std::string("/tmp/run.json"));
  const SaveFileRequest request{
      "Save Link Test Results", "pellow-linktest.json", {{"JSON files", "json"}}};
  EXPECT_EQ(ws.SaveFileName(request), std::optional<std::string>("/tmp/run.json"));
  EXPECT_EQ(ws.SaveFileName(request), std::nullopt) << "an unexpected box is cancelled";
  EXPECT_EQ(driver.UnexpectedDialogs(), 1);
  ASSERT_EQ(driver.DialogsShown().size(), 2u);
  EXPECT_TRUE(driver.DialogsShown()[0].isSaveFile);
  // For a save box the recorded text is the suggested file name, not the path chosen.
  EXPECT_EQ(driver.DialogsShown()[0].text, "pellow-linktest.json");
  EXPECT_EQ(driver.LastSaveRequest(), request);
  ws.SetClipboardText("Sent\r\n10");
  EXPECT_EQ(driver.ClipboardText(), "Sent\r\n10");
}

class PlotChanges : public ModelObserver {
 public:
  int plotData = 0;
  void ControlChanged(Control&, Property property) override {
    if (property == Property::PlotData) ++plotData;
  }
};

TEST_F(FormsTest, APlotTellsOfNewSeriesOnceAndOfTheSameSeriesNotAtAll) {
  Form& form = ws.CreateForm("F");
  Plot& plot = form.AddPlot("Plot");
  PlotChanges changes;
  ws.AddObserver(&changes);
  std::vector<PlotSeries> series{
      {"Round trip (ms)", PlotAxis::Left, PlotStyle::Line, Color::Rgb(0, 0, 192), {{0, 1}, {1, 2}}},
      {"Lost (%)", PlotAxis::Right, PlotStyle::Area, Color::Rgb(192, 0, 0), {{0, 0}, {1, 50}}}};
  plot.SetSeries(series);
  // Setting equal data again is silent, for the axes as well, so the four calls give two notices.
  // A caller may therefore pass its series on each refresh without causing needless redrawing.
  plot.SetSeries(series);
  plot.SetAxes({"Time (s)", "ms", "%", std::nullopt, 100.0});
  plot.SetAxes({"Time (s)", "ms", "%", std::nullopt, 100.0});
  ws.RemoveObserver(&changes);
  EXPECT_EQ(changes.plotData, 2);
  EXPECT_EQ(plot.Series(), series);
  EXPECT_FALSE(plot.IsFocusable()) << "a plot is looked at, not typed into";
}

TEST(PlotTicks, StepsAreOneTwoOrFiveTimesAPowerOfTenThatSplitTheSpanInFiveAtMost) {
  // The step is the smallest of 1, 2 or 5 times a power of ten that is not below a fifth of the
  // span. For 7 that fifth is 1.4, so the step is 2; for 60 it is 12, so 20; for 3600 it is 720,
  // so 1000. A zero, negative or NaN span gives 1.
  struct Case {
    double span;
    double step;
  };
  // 0.05 to 4.95 s, a test's first seconds: ticks at 1, 2, 3, 4 s, not at 1.275 and 3.725.
  const Case cases[] = {{4.9, 1}, {0.3, 0.1}, {1, 0.2},         {2, 0.5},     {5, 1},
                        {7, 2},   {100, 20},  {60, 20},         {3600, 1000}, {0.004, 0.001},
                        {0, 1},   {-3, 1},    {std::nan(""), 1}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(RoundTickStep(c.span), c.step) << c.span;
    // Also leaves out NaN, since any comparison with it is false.
    if (c.span > 0) {
      // The small allowance covers rounding in the division, as steps such as 0.1 and 0.2 have no
      // exact binary form.
      EXPECT_LE(c.span / RoundTickStep(c.span), 5 + 1e-9) << c.span;
    }
  }
}

TEST_F(FormsTest, TextIsMeasuredInTheFixedHeadlessFontWithCrAsLineBreak) {
  Form& form = ws.CreateForm("F");
  EXPECT_EQ(form.TextHeight("Hj"), kHeadlessLineHeight);
  EXPECT_EQ(form.TextWidth("0"), kHeadlessCharWidth);
  // The width is that of the widest line: the text breaks into 3 and 5 characters, so 5 count. A
  // lone '\r' is enough to break a line.
  EXPECT_EQ(form.TextWidth("abc\rabcde"), 5 * kHeadlessCharWidth);
  EXPECT_EQ(form.TextHeight("a\rb\rc"), 3 * kHeadlessLineHeight);
}

}  // namespace
}  // namespace forms
