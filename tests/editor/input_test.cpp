/*
 * Sends keys, clicks and focus changes to built forms and checks what the engine makes of them.
 * One table covers which characters each kind of field lets through, another how a value is
 * rewritten when its box is left. Escape and closing the window must each end up as the word Quit
 * in the fixture's list. The last group checks how far the page scrolls when a control gets the
 * focus, with offsets worked out from the layout of the settings form.
 */
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "support/param_name.h"

namespace editor::testing {
namespace {

// --- Keys ----------------------------------------------------------------------------------------

struct KeyCase {
  int16_t kind;
  int key;
  bool passes;
};

// GoogleTest finds this by the argument's type and uses it to describe the case, so it has to stay
// in the namespace of KeyCase.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << "kind " << c.kind << " key " << c.key << (c.passes ? " passes" : " discarded");
}

class KeyTable : public EditorTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTable, TheFieldKindDecidesWhichCharactersReachTheBox) {
  const KeyCase& c = GetParam();
  Build({Beside(c.kind, "Field")});
  // RaiseKeyPress returns the key as the handlers left it: unchanged when it passes, 0 when it is
  // discarded.
  EXPECT_EQ(engine.EditTB()[0].RaiseKeyPress(c.key), c.passes ? c.key : 0);
  // None of the keys in the table may set off an action, discarded or not.
  EXPECT_TRUE(words.empty());
}

std::vector<KeyCase> KeyCases() {
  std::vector<KeyCase> cases;
  // Signs and exponent letters are refused for all four number kinds, so a negative value gets
  // into such a box only by other means than typing, as in the pasted cases further down.
  const int discardedByNumbers[] = {'-', '+', '.', ',', 'E', 'e', ' ', 'a', 13, 3, 22, 24, 9};
  for (int16_t kind : {int16_t{KindInteger}, int16_t{KindLong}}) {
    for (int key = '0'; key <= '9'; ++key) cases.push_back({kind, key, true});
    cases.push_back({kind, 8, true});
    for (int key : discardedByNumbers) cases.push_back({kind, key, false});
  }
  for (int16_t kind : {int16_t{KindSingle}, int16_t{KindDouble}}) {
    for (int key : {int{'0'}, int{'5'}, int{'9'}, int{'.'}, 8}) cases.push_back({kind, key, true});
    for (int key : discardedByNumbers) {
      // The decimal point is in the shared list but passes for these two kinds.
      if (key != '.') cases.push_back({kind, key, false});
    }
  }
  // Kind 9 is treated like text here: nothing is filtered.
  for (int16_t kind : {int16_t{KindText}, int16_t{9}}) {
    for (int key : {int{'-'}, int{'.'}, int{','}, int{'a'}, int{' '}, 13, 3, 22, 24, 8, 255})
      cases.push_back({kind, key, true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, KeyTable, ::testing::ValuesIn(KeyCases()),
                         testing_support::PrintedName());

TEST_F(EditorTest, TypingIntoALongBoxTakesDigitsAndBackspaceOnly) {
  Build({Beside(KindLong, "Port:")});
  ShowForm();
  engine.EditTB()[0].SetFocus();
  // Minus, point, E, space and carriage return are dropped, which leaves the five digits.
  driver.Type("1-2.3E 4\r5");
  EXPECT_EQ(engine.EditTB()[0].Text(), "12345");
  driver.Key(8);
  EXPECT_EQ(engine.EditTB()[0].Text(), "1234");
}

TEST_F(EditorTest, EscapeIsDiscardedAndBecomesQuitOnEveryControl) {
  Build({Check("On"), Beside(KindText, "Name"), Multi("Notes", 2)});
  ShowForm();
  std::vector<forms::Control*> controls = {&engine.EditChk()[0], &engine.EditTB()[0],
                                           &engine.MultiTB()[0], &engine.ActCMD()[0],
                                           &engine.ActCMD()[1]};
  for (forms::Control* control : controls) {
    // Cleared for each control, so that each has to send exactly one Quit of its own.
    words.clear();
    EXPECT_EQ(control->RaiseKeyPress(27), 0) << control->Name();
    EXPECT_EQ(words, (std::vector<std::string>{"Quit"})) << control->Name();
  }
  words.clear();
  engine.EditTB()[0].SetFocus();
  driver.Type("ab");
  driver.Esc();
  EXPECT_EQ(engine.EditTB()[0].Text(), "ab");
  EXPECT_EQ(words, (std::vector<std::string>{"Quit"}));
  // Other keys pass on the controls that do not filter.
  EXPECT_EQ(engine.EditChk()[0].RaiseKeyPress(' '), ' ');
  EXPECT_EQ(engine.MultiTB()[0].RaiseKeyPress(13), 13);
  EXPECT_EQ(engine.ActCMD()[0].RaiseKeyPress(13), 13);
}

TEST_F(EditorTest, ClosingTheWindowIsRefusedAndBecomesQuit) {
  BuildSettingsForm();
  ShowForm();
  driver.Close(Form());
  EXPECT_TRUE(Form().Visible());
  EXPECT_TRUE(Form().Loaded());
  EXPECT_EQ(words, (std::vector<std::string>{"Quit"}));
}

// --- Normal form on leaving a box ----------------------------------------------------------------

struct NormalCase {
  int16_t kind;
  bool showZero;
  std::string pattern;
  std::string typed;
  std::string shown;
};

void PrintTo(const NormalCase& c, std::ostream* os) {
  *os << "kind " << c.kind << (c.showZero ? " ShowZero" : "") << " pattern '" << c.pattern << "' '"
      << c.typed << "' -> '" << c.shown << "'";
}

class NormalFormTable : public EditorTest, public ::testing::WithParamInterface<NormalCase> {};

// Puts the text in directly and tabs away, since the rewriting happens when the box loses the
// focus. The second field is there to give Tab somewhere to go.
TEST_P(NormalFormTable, LeavingTheBoxShowsTheValueInItsNormalForm) {
  const NormalCase& c = GetParam();
  FieldSpec field = Beside(c.kind, "Value");
  field.showZero = c.showZero;
  field.displayFormat = c.pattern;
  Build({field, Beside(KindText, "Next")});
  ShowForm();
  engine.EditTB()[0].SetFocus();
  engine.EditTB()[0].SetText(c.typed);  // as pasted: no key filter
  driver.Tab();
  EXPECT_EQ(engine.EditTB()[0].Text(), c.shown);
  EXPECT_EQ(driver.System().FocusedControl(), &engine.EditTB()[1]);
}

// A value out of range counts as 0, and whole-number kinds show 0 as empty unless ShowZero is set:
// 40000 as KindInteger gives nothing, or 0 with ShowZero. Without a pattern, halves go to the even
// number, 2.5 to 2 and 3.5 to 4; a pattern rounds them up, 2.25 to 2.3. KindSingle and KindDouble
// drop the zero before the point, and a plain KindSingle shows 0 even without ShowZero. Text is
// left untouched, pattern or not.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NormalFormTable,
    ::testing::Values(
        NormalCase{KindLong, false, "", "0", ""}, NormalCase{KindLong, false, "", "007", "7"},
        NormalCase{KindLong, false, "", "5000", "5000"},
        NormalCase{KindLong, false, "", "12abc", "12"}, NormalCase{KindLong, false, "", "-5", "-5"},
        NormalCase{KindLong, false, "", "1 2", "12"},
        NormalCase{KindLong, false, "", "9999999999", ""},
        NormalCase{KindLong, false, "", "2.5", "2"}, NormalCase{KindLong, false, "", "3.5", "4"},
        NormalCase{KindLong, true, "", "0", "0"}, NormalCase{KindLong, true, "", "abc", "0"},
        NormalCase{KindInteger, false, "", "40000", ""},
        NormalCase{KindInteger, true, "", "40000", "0"},
        NormalCase{KindInteger, false, "", "32767", "32767"},
        NormalCase{KindInteger, false, "", "-32768", "-32768"},
        NormalCase{KindInteger, false, "", "2.5", "2"},
        NormalCase{KindInteger, false, "", "12abc", "12"},
        NormalCase{KindSingle, false, "", "0", "0"}, NormalCase{KindSingle, false, "", "0.5", ".5"},
        NormalCase{KindSingle, false, "", "1.", "1"},
        NormalCase{KindSingle, false, "", "12345678", "1.234568E+07"},
        NormalCase{KindDouble, false, "", "0.25", ".25"},
        NormalCase{KindDouble, false, "", "1.5.5", "1.5"},
        NormalCase{KindDouble, false, "0.00", "0", ""},
        NormalCase{KindDouble, true, "0.00", "0", "0.00"},
        NormalCase{KindDouble, false, "0.00", "1.005", "1.01"},
        NormalCase{KindDouble, false, "#,##0.00", "1234.5", "1,234.50"},
        NormalCase{KindSingle, false, "0.0", "2.25", "2.3"},
        NormalCase{KindSingle, true, " 0.0 ", "7", "7.0"},
        NormalCase{KindText, false, "", "  a 12 ", "  a 12 "},
        NormalCase{KindText, true, "0.00", "007", "007"},
        NormalCase{int16_t{9}, false, "", "007", "007"}),
    testing_support::PrintedName());

TEST_F(EditorTest, EnteringATextBoxSelectsAllOfItsText) {
  Build({Beside(KindText, "A"), Beside(KindText, "B")});
  ShowForm();
  engine.EditTB()[1].SetText("hello");
  engine.EditTB()[0].SetFocus();
  driver.Tab();
  EXPECT_EQ(engine.EditTB()[1].SelStart(), 0);
  EXPECT_EQ(engine.EditTB()[1].SelLength(), 5);
  // With all five characters selected, the typed x replaces the word instead of adding to it.
  driver.Type("x");
  EXPECT_EQ(engine.EditTB()[1].Text(), "x");
}

TEST(EditorIntVal, ReadsLenientlyAndRoundsHalvesToEven) {
  forms::HeadlessDriver driver;
  // No callback is given, because these calls send no word.
  EditorEngine engine(driver.System(), nullptr);
  EXPECT_EQ(engine.IntVal("2.5"), 2);
  EXPECT_EQ(engine.IntVal("3.5"), 4);
  EXPECT_EQ(engine.IntVal("-2.5"), -2);
  EXPECT_EQ(engine.IntVal(" 12abc"), 12);
  EXPECT_EQ(engine.IntVal("32767.4"), 32767);
  // Rounding comes before the range check: 32767.5 becomes 32768, which is out of range and gives
  // 0, while -32768.5 goes to the even -32768 and still fits.
  EXPECT_EQ(engine.IntVal("32767.5"), 0);
  EXPECT_EQ(engine.IntVal("-32768.5"), -32768);
  EXPECT_EQ(engine.IntVal("-32769"), 0);
  EXPECT_EQ(engine.IntVal("1e400"), 0);
  EXPECT_EQ(engine.IntVal("&H10"), 16);
  EXPECT_EQ(engine.IntVal("abc"), 0);
}

// --- Bringing the focused control into view ------------------------------------------------------
// The settings form on a form 2000 high: page 3507, scroll maximum 1507.

class ScrollIntoView : public EditorTest {
 protected:
  // The form is built and sized before it is shown, and the scroll then set to 0, so each test
  // starts from the top of the page. The maximum is 3507 - 2000 = 1507.
  void SetUp() override {
    BuildSettingsForm();
    SetInnerSize(4830, 2000);
    ShowForm();
    engine.VS().SetValue(0);
    ASSERT_EQ(engine.VS().Max(), 1507);
  }
};

TEST_F(ScrollIntoView, AFieldCutOffBelowComesUpToTheBottomOfTheForm) {
  engine.EditTB()[3].SetFocus();  // row 7, page top 2232, 270 high
  // 2502 - 2000 = 502, just enough to bring the lower edge of the box to the bottom of the form.
  EXPECT_EQ(engine.ScrollOffset(), 2232 + 270 - 2000);
  EXPECT_EQ(engine.EditTB()[3].Top() + engine.EditTB()[3].Height(), 2000);
}

TEST_F(ScrollIntoView, AFieldCutOffAboveComesDownToTheTopOfTheForm) {
  engine.VS().SetValue(200);
  engine.EditChk()[1].SetFocus();  // row 1, page top 420: visible, nothing moves
  EXPECT_EQ(engine.ScrollOffset(), 200);
  // Scrolling does not move the focus, so Shift+Tab still starts from row 1 although that row is
  // now above the top edge.
  engine.VS().SetValue(500);
  driver.ShiftTab();  // back to row 0, page top 120
  EXPECT_EQ(driver.System().FocusedControl(), &engine.EditChk()[0]);
  EXPECT_EQ(engine.ScrollOffset(), 120);
  EXPECT_EQ(engine.EditChk()[0].Top(), 0);
}

TEST_F(ScrollIntoView, AClickOnTheVisiblePartOfACutOffFieldScrollsItsTopIn) {
  engine.VS().SetValue(1000);  // row 3's box, page top 936, is at -64: 206 of it shows
  driver.Click(engine.EditTB()[0]);
  // The page moves back by 64 only, the part of the box that was cut off.
  EXPECT_EQ(engine.ScrollOffset(), 936);
  EXPECT_EQ(engine.EditTB()[0].Top(), 0);
}

TEST_F(ScrollIntoView, TabbingToAButtonAlignsTheButtonRowWithTheBottomWhereverThePageWas) {
  engine.EditChk()[2].SetFocus();
  driver.Tab();
  ASSERT_EQ(driver.System().FocusedControl(), &engine.ActCMD()[0]);
  // The buttons end at 2892 + 495 = 3387 on the page, so the offset is 1387, which is 120 short of
  // the maximum.
  EXPECT_EQ(engine.ScrollOffset(), 2892 + 495 - 2000);
  // Scrolled to the end the button is fully visible, yet the page moves back by the margin.
  engine.VS().SetValue(1507);
  driver.Tab();
  EXPECT_EQ(driver.System().FocusedControl(), &engine.ActCMD()[1]);
  EXPECT_EQ(engine.ScrollOffset(), 1387);
  EXPECT_EQ(engine.ActCMD()[1].Top() + engine.ActCMD()[1].Height(), 2000);
}

TEST_F(EditorTest, AButtonDoesNotMoveAPageTallerByNoMoreThanTheMargin) {
  BuildSettingsForm();
  // The page is taller than the form by exactly the margin of 120. The button row would line up
  // with the bottom at offset 0, but the page keeps its 50.
  SetInnerSize(4830, 3507 - 120);
  ShowForm();
  ASSERT_TRUE(engine.VS().Visible());
  engine.VS().SetValue(50);
  engine.ActCMD()[1].SetFocus();
  EXPECT_EQ(engine.ScrollOffset(), 50);
}

TEST_F(EditorTest, APageThatFitsNeverScrollsOnFocus) {
  Build({Above(KindText, "Label"), Above(KindLong, "Data")});
  ShowForm();
  ASSERT_FALSE(engine.VS().Visible());
  // Six Tabs are more than the two boxes and two buttons, so the focus also goes round from the
  // last control to the first.
  for (int i = 0; i < 6; ++i) {
    driver.Tab();
    EXPECT_EQ(engine.ScrollOffset(), 0);
  }
  // The top margin of 120 plus the 216 of the label above the box.
  EXPECT_EQ(engine.EditTB()[0].Top(), 336);
}

}  // namespace
}  // namespace editor::testing
