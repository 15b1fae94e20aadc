/*
 * Checks how the engine hands out field rows and controls, and how it reuses them from one form to
 * the next. EditorReset loads the form hidden and starts the counts again; after it, each call for
 * a field, label or box gives the next index and creates a control only when none is left over.
 * The Loaded counts therefore tell what exists, and the Used counts what the current form has
 * taken. Later tests cover what a reused row keeps, how EditInit differs from a full reset, and
 * the resulting tab order.
 */
#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace editor::testing {
namespace {

// Counts every control on the form, hidden ones too, so a difference between two calls shows how
// many were created.
size_t ControlsOnForm(const forms::Form& form) { return form.Controls().size(); }

TEST_F(EditorTest, TheFormStartsAsDesignedHiddenAndNotLoaded) {
  EXPECT_FALSE(Form().Loaded());
  EXPECT_FALSE(Form().Visible());
  EXPECT_EQ(Form().Caption(), "EditData");
  EXPECT_EQ(Form().GetFont(), (forms::Font{"Terminal", 9, false, 255}));
  EXPECT_EQ(Form().ScaleWidth(), 4830);
  EXPECT_EQ(Form().ScaleHeight(), 3135);
  // SAVE in capitals is the design caption; a built form shows Save instead.
  const char* captions[] = {"SAVE", "Quit", "Delete"};
  for (int k = 0; k <= 2; ++k) {
    const auto& button = engine.ActCMD()[k];
    // Buttons start at 120, 1320 and 2520; with a width of 1095 that leaves 105 between
    // neighbours.
    EXPECT_EQ(button.Left(), 120 + 1200 * k);
    EXPECT_EQ(button.Top(), 2520);
    EXPECT_EQ(button.Width(), 1095);
    EXPECT_EQ(button.Height(), 495);
    EXPECT_EQ(button.Caption(), captions[k]);
  }
  EXPECT_EQ(engine.EditLBL()[0].ForeColor(), forms::Color::Rgb(0, 0, 64));
  EXPECT_TRUE(engine.EditLBL()[0].Transparent());
  // The design height of the box; NewTextBox sets it to 270 when the box is taken.
  EXPECT_EQ(engine.EditTB()[0].Height(), 310);
  EXPECT_EQ(engine.EditChk()[0].Height(), 255);
  EXPECT_EQ(engine.menuFile().Caption(), "&File");
  EXPECT_EQ(engine.menuAct()[0].Caption(), "Action1");
}

TEST_F(EditorTest, EditorResetLoadsTheFormHiddenWithEveryFieldControlHidden) {
  engine.EditorReset();
  EXPECT_TRUE(Form().Loaded());
  EXPECT_FALSE(Form().Visible());
  // Each control array starts with its design element 0, so one is loaded before any field asks
  // for it.
  EXPECT_EQ(engine.LabelsLoaded(), 1);
  EXPECT_EQ(engine.TextBoxesLoaded(), 1);
  EXPECT_EQ(engine.MultiBoxesLoaded(), 1);
  EXPECT_EQ(engine.CheckBoxesLoaded(), 1);
  // Rows 0 to 100.
  EXPECT_EQ(engine.FieldTable().size(), 101u);
  EXPECT_FALSE(engine.EditLBL()[0].Visible());
  EXPECT_FALSE(engine.EditTB()[0].Visible());
  EXPECT_FALSE(engine.MultiTB()[0].Visible());
  EXPECT_FALSE(engine.EditChk()[0].Visible());
  EXPECT_TRUE(engine.ActCMD()[2].Visible());  // the actions are not the reset's
}

TEST_F(EditorTest, TakersHandOutElementsInOrderCreatingOnlyWhatIsMissing) {
  engine.EditorReset();
  const size_t designed = ControlsOnForm(Form());
  EXPECT_EQ(engine.NewLabel(), 0);
  EXPECT_EQ(ControlsOnForm(Form()), designed);  // label 0 is the design element
  EXPECT_EQ(engine.NewLabel(), 1);
  EXPECT_EQ(ControlsOnForm(Form()), designed + 1);
  EXPECT_EQ(engine.LabelsLoaded(), 2);
  EXPECT_EQ(engine.LabelsUsed(), 2);

  const auto& label = engine.EditLBL()[1];
  EXPECT_TRUE(label.Visible());
  // 216 is 1.2 times a text height of 180.
  EXPECT_FLOAT_EQ(label.Height(), 216);  // 1.2 text heights
  EXPECT_EQ(label.ForeColor(), forms::Color::Rgb(0, 0, 64));
  EXPECT_TRUE(label.Transparent());  // the look of element 0

  // Disabled first, to show that taking a box enables it again whatever an earlier form did to it.
  engine.EditTB()[0].SetEnabled(false);
  EXPECT_EQ(engine.NewTextBox(), 0);
  EXPECT_EQ(engine.EditTB()[0].Height(), 270);
  EXPECT_TRUE(engine.EditTB()[0].Visible());
  EXPECT_TRUE(engine.EditTB()[0].Enabled());

  EXPECT_EQ(engine.NewCheckBox(), 0);
  EXPECT_EQ(engine.NewCheckBox(), 1);
  EXPECT_EQ(engine.EditChk()[1].Height(), 255);
  EXPECT_TRUE(engine.EditChk()[1].Visible());
}

TEST_F(EditorTest, ASecondSmallerFormCreatesNothingAndLeavesTheRestHidden) {
  BuildSettingsForm();
  const size_t afterFirst = ControlsOnForm(Form());
  // Six labels for nine rows: the two captions and the four labelled boxes take one each, while
  // the three check boxes carry their own text.
  EXPECT_EQ(engine.LabelsLoaded(), 6);
  EXPECT_EQ(engine.TextBoxesLoaded(), 4);
  EXPECT_EQ(engine.CheckBoxesLoaded(), 3);

  // Each of the two fields takes a label and a box, so indexes 0 and 1 are shown again and
  // everything above them stays hidden.
  Build({Above(KindText, "Label"), Above(KindLong, "Data")}, {});
  EXPECT_EQ(ControlsOnForm(Form()), afterFirst);
  EXPECT_EQ(engine.FieldCount(), 2);
  EXPECT_EQ(engine.LabelsUsed(), 2);
  EXPECT_EQ(engine.TextBoxesUsed(), 2);
  EXPECT_EQ(engine.CheckBoxesUsed(), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(engine.EditLBL()[i].Visible(), i < 2) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(engine.EditTB()[i].Visible(), i < 2) << i;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(engine.EditChk()[i].Visible()) << i;
}

TEST_F(EditorTest, ALargerFormCreatesExactlyTheMissingElementsInIndexOrder) {
  Build({Beside(KindText, "a"), Beside(KindText, "b")});
  const size_t before = ControlsOnForm(Form());
  Build(
      {Beside(KindText, "a"), Beside(KindText, "b"), Beside(KindText, "c"), Beside(KindText, "d")});
  ASSERT_EQ(ControlsOnForm(Form()), before + 4);  // two labels, two boxes
  // Records name and index in the order of creation. Row c takes its label and then its box before
  // row d takes either, so the arrays grow in turn.
  std::vector<std::pair<std::string, int>> created;
  for (size_t i = before; i < ControlsOnForm(Form()); ++i) {
    created.emplace_back(Form().Controls()[i]->Name(), Form().Controls()[i]->Index());
  }
  EXPECT_EQ(created, (std::vector<std::pair<std::string, int>>{
                         {"EditLBL", 2}, {"EditTB", 2}, {"EditLBL", 3}, {"EditTB", 3}}));
}

TEST_F(EditorTest, NewFieldGrowsTheTableByTenBeyondTheRowAskedFor) {
  engine.EditorReset();
  for (int i = 0; i <= 100; ++i) {
    ASSERT_EQ(engine.NewField(), i);
    // Kind serves as a mark on each row, to prove below that growing the table keeps what the rows
    // hold.
    engine.FieldTable()[static_cast<size_t>(i)].Kind = static_cast<int16_t>(i);
  }
  EXPECT_EQ(engine.FieldTable().size(), 101u);
  // Row 101 is the first past the end. The table grows to index 111, ten beyond it, which makes
  // 112 rows.
  EXPECT_EQ(engine.NewField(), 101);
  EXPECT_EQ(engine.FieldTable().size(), 112u);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(engine.FieldTable()[static_cast<size_t>(i)].Kind, i);
}

TEST_F(EditorTest, AReusedRowKeepsWhatNewFieldDoesNotClear) {
  engine.EditorReset();
  FieldEntry& first = engine.FieldTable()[static_cast<size_t>(engine.NewField())];
  // Starts from a blank row and then gives each member checked below a value other than its
  // default, so that a cleared one can be told from a kept one.
  first = FieldEntry{};
  first.ShowZero = kFlagSet;
  first.Editable = kFlagSet;
  first.Kind = KindDouble;
  first.DisplayFormat = "0.00";
  first.MaxLength = 5;
  first.LineCount = 2;
  first.SameRow = kFlagSet;
  first.LabelBeside = kFlagSet;

  engine.EditorReset();
  EXPECT_EQ(engine.FieldCount(), 0);
  // ShowZero, Editable and Kind survive from the earlier form, so code that fills a row has to set
  // these three itself each time.
  const FieldEntry& reused = engine.FieldTable()[static_cast<size_t>(engine.NewField())];
  EXPECT_EQ(reused.ShowZero, kFlagSet);
  EXPECT_EQ(reused.Editable, kFlagSet);
  EXPECT_EQ(reused.Kind, KindDouble);
  EXPECT_EQ(reused.DisplayFormat, "");
  EXPECT_EQ(reused.MaxLength, 0);
  EXPECT_EQ(reused.LineCount, 0);
  EXPECT_EQ(reused.SameRow, 0);
  EXPECT_EQ(reused.LabelBeside, 0);
}

TEST_F(EditorTest, EditInitHidesTheFieldControlsButKeepsCountAndScroll) {
  BuildSettingsForm();
  // Makes the form lower than its page, so that there is something to scroll.
  SetInnerSize(4830, 2000);
  engine.VS().SetValue(300);
  ASSERT_EQ(engine.ScrollOffset(), 300);
  // EditInit takes back the controls only. The nine rows and the scroll position last until
  // EditorReset.
  engine.EditInit();
  EXPECT_EQ(engine.FieldCount(), 9);
  EXPECT_EQ(engine.ScrollOffset(), 300);
  EXPECT_EQ(engine.LabelsUsed(), 0);
  EXPECT_EQ(engine.CheckBoxesUsed(), 0);
  EXPECT_FALSE(engine.EditTB()[3].Visible());
  EXPECT_FALSE(engine.EditChk()[2].Visible());

  engine.EditorReset();
  EXPECT_EQ(engine.ScrollOffset(), 0);  // a new form starts at the top
  EXPECT_EQ(engine.FieldCount(), 0);
}

TEST_F(EditorTest, TabOrderFollowsTheRowsThenTheButtons) {
  BuildSettingsForm();
  ShowForm();
  // The caption rows add no stop, the third button is absent because the form has two actions, and
  // the scroll bar comes last.
  std::vector<const forms::Control*> expected = {
      &engine.EditChk()[0], &engine.EditChk()[1], &engine.EditTB()[0],  &engine.EditTB()[1],
      &engine.EditTB()[2],  &engine.EditTB()[3],  &engine.EditChk()[2], &engine.ActCMD()[0],
      &engine.ActCMD()[1],  &engine.VS()};
  const auto order = Form().TabOrder();
  EXPECT_EQ(std::vector<const forms::Control*>(order.begin(), order.end()), expected);
}

}  // namespace
}  // namespace editor::testing
