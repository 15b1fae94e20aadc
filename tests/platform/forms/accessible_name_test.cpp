// What assistive technology calls each control: captions as they show, boxes by the control that
// labels them, and never nothing.

#include "platform/forms/accessible_name.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/forms/headless_driver.h"

namespace forms {
namespace {

// One row of the table below: the raw caption, and the text expected once the access key marks are
// taken out. The name becomes part of the test's name.
struct ShownCase {
  const char* name;
  const char* caption;
  const char* shown;
};

class CaptionShown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(CaptionShown, DropsTheAccessKeyMarkAndKeepsADoubledOne) {
  EXPECT_EQ(CaptionAsShown(GetParam().caption), GetParam().shown);
}

// Reading goes from the left: in "&&&x" the first two marks make one shown "&" and the third marks
// the x, giving "&x". A mark at the very end has no letter to stand for and disappears.
INSTANTIATE_TEST_SUITE_P(Captions, CaptionShown,
                         ::testing::Values(ShownCase{"FirstLetter", "&Save", "Save"},
                                           ShownCase{"InsideTheWord", "Se&ts", "Sets"},
                                           ShownCase{"Doubled", "A&&B", "A&B"},
                                           ShownCase{"DoubledThenMark", "&&&x", "&x"},
                                           ShownCase{"MarkAtTheEnd", "Send&", "Send"},
                                           ShownCase{"NoMark", "Send :", "Send :"},
                                           ShownCase{"Empty", "", ""}),
                         [](const ::testing::TestParamInfo<ShownCase>& row) {
                           return std::string(row.param.name);
                         });

// The driver is declared first because the form reference is initialised from it, in order of
// declaration. The form's caption is the name that tests below expect when nothing nearer names a
// control.
class AccessibleNameTest : public ::testing::Test {
 protected:
  HeadlessDriver driver;
  Form& form = driver.System().CreateForm("F");
  void SetUp() override { form.SetCaption("Editing System Setup"); }
};

TEST_F(AccessibleNameTest, CaptionedControlsAreNamedByTheirCaptionAsItShows) {
  Label& label = form.AddLabel("L");
  label.SetCaption("Tom & Jerry\rsecond line");
  CheckBox& check = form.AddCheckBox("C");
  check.SetCaption("UDP &Enabled");
  CommandButton& button = form.AddButton("B");
  button.SetCaption("&Save && Quit");
  // A label shows "&" as it is.
  EXPECT_EQ(AccessibleNameOf(label), "Tom & Jerry\rsecond line");
  EXPECT_EQ(AccessibleNameOf(check), "UDP Enabled");
  EXPECT_EQ(AccessibleNameOf(button), "Save & Quit");
}

// The name is worked out when asked for, not stored when the label is set: the caption changes
// twice after SetLabelledBy and the box follows both times. Trailing blanks are dropped, so "My
// IP:   " still reads "My IP:".
TEST_F(AccessibleNameTest, ABoxIsNamedByTheCaptionThatLabelsIt) {
  Label& label = form.AddLabel("EditLBL");
  label.SetCaption("My IP:");
  CommandButton& send = form.AddButton("TXcmd");
  send.SetCaption("Send :");
  TextBox& box = form.AddTextBox("EditTB");
  TextBox& sent = form.AddTextBox("TXtb", true);
  ListBox& list = form.AddListBox("LB", true);
  box.SetLabelledBy(&label);
  sent.SetLabelledBy(&send);
  label.SetCaption("My IP:   ");
  list.SetLabelledBy(&label);
  EXPECT_EQ(AccessibleNameOf(box), "My IP:");
  EXPECT_EQ(AccessibleNameOf(sent), "Send :");
  EXPECT_EQ(AccessibleNameOf(list), "My IP:");
  label.SetCaption("Other IP:");
  EXPECT_EQ(AccessibleNameOf(box), "Other IP:");
}

// Being labelled by a control without a caption counts as not being labelled: the second box falls
// through to the window's caption just as the unlabelled one does.
TEST_F(AccessibleNameTest, WhatNoCaptionLabelsTakesItsWindowsCaption) {
  ScrollBar& bar = form.AddScrollBar("VS");
  TextBox& box = form.AddTextBox("EditTB");
  TextBox& other = form.AddTextBox("MultiTB", true);
  other.SetLabelledBy(&box);  // a box has no caption to give
  EXPECT_EQ(AccessibleNameOf(bar), "Editing System Setup");
  EXPECT_EQ(AccessibleNameOf(box), "Editing System Setup");
  EXPECT_EQ(AccessibleNameOf(other), "Editing System Setup");
}

TEST_F(AccessibleNameTest, AGivenNameWinsOverCaptionsAndLabels) {
  Label& label = form.AddLabel("EditLBL");
  label.SetCaption("My IP:");
  TextBox& box = form.AddTextBox("EditTB");
  box.SetLabelledBy(&label);
  CommandButton& button = form.AddButton("B");
  button.SetCaption("&Go");
  box.SetAccessibleName("This host's address");
  button.SetAccessibleName("Start the test");
  EXPECT_EQ(AccessibleNameOf(box), "This host's address");
  EXPECT_EQ(AccessibleNameOf(button), "Start the test");
  // An empty name takes the given one back, so the lookup falls through to the label again instead
  // of leaving the box nameless.
  box.SetAccessibleName("");
  EXPECT_EQ(AccessibleNameOf(box), "My IP:");
}

TEST_F(AccessibleNameTest, LabellingIsToldOnceAndNotCopiedToNewElementsOfASet) {
  struct Changes : ModelObserver {
    int labelledBy = 0;
    // The comparison adds 1 for a labelling change and 0 for other properties.
    void ControlChanged(Control&, Property p) override { labelledBy += p == Property::LabelledBy; }
  } changes;
  driver.System().AddObserver(&changes);
  Label& label = form.AddLabel("EditLBL");
  ControlArray<TextBox>& boxes = form.AddTextBoxArray("EditTB");
  boxes[0].SetLabelledBy(&label);
  boxes[0].SetLabelledBy(&label);
  EXPECT_EQ(changes.labelledBy, 1);
  EXPECT_EQ(boxes.Load(1).LabelledBy(), nullptr);
  boxes[0].SetLabelledBy(nullptr);
  EXPECT_EQ(changes.labelledBy, 2);
  // The observer lives on this test's stack while the driver belongs to the fixture and outlives
  // it, so it is taken off before the test returns.
  driver.System().RemoveObserver(&changes);
}

}  // namespace
}  // namespace forms
