// Layouts worked out by hand with the headless metrics: text height H = 180 ("Hj"), digit width
// W = 120; a taken text box is 1.5 H = 270 high, so P = 90 and B = 270, or P = 130 and B = 310
// while EditTB 0 keeps its design height of 310; a taken label is 1.2 H = 216 high (L); the
// buttons are 495 high.

#include <gtest/gtest.h>

#include <algorithm>

#include "editor_fixture.h"

namespace editor::testing {
namespace {

// Checks the editor's layout at two stages: the places measuring writes into the field rows, read
// as LabelPlace and BoxPlace, and the places the controls take once they are arranged in a form of
// a given inner size, read as Box. A row's box width of 0 means open: arranging stretches the
// control to the right limit E, the inner width less 120 and, while the scroll bar shows, less
// another 255. Most tests build a field list on the EditorTest fixture, then resize or scroll the
// form and read the places again. The last one drives an engine of its own with fractional
// metrics, where rounding shows.
struct Box {
  int left, top, width, height;
  bool operator==(const Box&) const = default;
};

void PrintTo(const Box& b, std::ostream* os) {
  *os << b.left << "," << b.top << " " << b.width << "x" << b.height;
}

// The casts drop fractions, so this suits the headless metrics, whose measures here come out in
// whole twips.
Box PlaceOf(const forms::Control& c) {
  return Box{static_cast<int>(c.Left()), static_cast<int>(c.Top()), static_cast<int>(c.Width()),
             static_cast<int>(c.Height())};
}

struct LabelPlace {
  int left, top, width;
  bool operator==(const LabelPlace&) const = default;
};
// fieldWidth is what the row counts when another field stands to the right; it can differ from the
// width of the box itself.
struct BoxPlace {
  int left, top, width, fieldWidth;
  bool operator==(const BoxPlace&) const = default;
};

LabelPlace LabelOf(const FieldEntry& f) { return {f.LabelLeft, f.LabelTop, f.LabelWidth}; }
BoxPlace BoxOf(const FieldEntry& f) { return {f.BoxLeft, f.BoxTop, f.BoxWidth, f.FieldWidth}; }

TEST_F(EditorTest, LabelsBesideBoxesWithCheckBoxesAndBlankLines) {
  BuildSettingsForm();
  EXPECT_EQ(BoxOf(Row(0)), (BoxPlace{120, 120, 0, 11 * 120 + 400}));
  EXPECT_EQ(BoxOf(Row(1)), (BoxPlace{120, 420, 0, 10 * 120 + 400}));  // 120 + B + 30
  // This row has no width but still takes a label's height: the next box starts at 720 + 216 =
  // 936.
  EXPECT_EQ(LabelOf(Row(2)), (LabelPlace{120, 720, 0}));
  EXPECT_EQ(LabelOf(Row(3)), (LabelPlace{120, 966, 1080}));  // 720 + L, 30 lower than the box
  // Label left 120 + label width 1080 + a gap of 120.
  EXPECT_EQ(Row(3).BoxLeft, 1320);
  EXPECT_EQ(Row(3).BoxTop, 936);
  EXPECT_EQ(Row(3).BoxWidth, 0);
  EXPECT_EQ(Row(4).BoxTop, 1296);  // + B + P
  EXPECT_EQ(Row(5).BoxTop, 1656);
  EXPECT_EQ(LabelOf(Row(6)), (LabelPlace{120, 2016, 0}));
  EXPECT_EQ(LabelOf(Row(7)), (LabelPlace{120, 2262, 1680}));
  EXPECT_EQ(Row(7).BoxLeft, 1920);
  EXPECT_EQ(Row(7).BoxTop, 2232);
  EXPECT_EQ(BoxOf(Row(8)), (BoxPlace{120, 2592, 0, 14 * 120 + 400}));
  // The last check box ends the page: 2592 + 270 + 30 = 2892. The page then adds the button height
  // and a margin: 2892 + 495 + 120 = 3507.
  EXPECT_EQ(engine.ButtonRowTop(), 2892);
  EXPECT_EQ(engine.PageHeight(), 3507);

  // 3135 high: the scroll bar takes 255 of the width, so E = 4830 - 120 - 255 = 4455.
  EXPECT_EQ(PlaceOf(engine.EditChk()[0]), (Box{120, 120, 4335, 255}));
  EXPECT_EQ(PlaceOf(engine.EditChk()[2]), (Box{120, 2592, 4335, 255}));
  EXPECT_EQ(PlaceOf(engine.EditLBL()[1]), (Box{120, 966, 1080, 216}));
  EXPECT_EQ(PlaceOf(engine.EditTB()[0]), (Box{1320, 936, 3135, 270}));
  EXPECT_EQ(PlaceOf(engine.EditTB()[3]), (Box{1920, 2232, 2535, 270}));
  EXPECT_EQ(engine.EditTB()[3].MaxLength(), 0);
  EXPECT_TRUE(engine.EditTB()[3].Enabled());
  for (int k = 0; k <= 2; ++k) EXPECT_EQ(engine.ActCMD()[k].Top(), 2892);
  EXPECT_EQ(engine.ActCMD()[0].Left(), 120);
  EXPECT_EQ(engine.ActCMD()[1].Left(), 1320);
  // The third button keeps to the right: E less its width of 1095 and a margin of 120.
  EXPECT_EQ(engine.ActCMD()[2].Left(), 4455 - 1095 - 120);

  const forms::ScrollBar& vs = engine.VS();
  EXPECT_TRUE(vs.Visible());
  EXPECT_EQ(PlaceOf(vs), (Box{4575, 0, 255, 3135}));
  EXPECT_EQ(vs.Min(), 0);
  // The range is the part of the page that does not fit, 372, so the largest value shows the
  // page's last twip at the bottom edge. A small step is one text height, a large one the form's
  // inner height.
  EXPECT_EQ(vs.Max(), 3507 - 3135);
  EXPECT_EQ(vs.Value(), 0);
  EXPECT_EQ(vs.SmallChange(), 180);
  EXPECT_EQ(vs.LargeChange(), 3135);
}

TEST_F(EditorTest, LabelsAboveSideBySideFixedWidthsAndAStretchingField) {
  Build({Above(KindText, "Name", 10, true), Above(KindLong, "Age", 3), Above(KindText, "Notes")});
  EXPECT_EQ(LabelOf(Row(0)), (LabelPlace{120, 120, 480}));
  // Ten characters make 10 * 120 + 120 = 1320 wide. The box stands directly below its label, at
  // 120 + 216 = 336.
  EXPECT_EQ(BoxOf(Row(0)), (BoxPlace{120, 336, 1320, 1320}));
  // The second starts at the first's left + FieldWidth + B.
  EXPECT_EQ(LabelOf(Row(1)), (LabelPlace{1710, 120, 360}));
  EXPECT_EQ(BoxOf(Row(1)), (BoxPlace{1710, 336, 480, 480}));
  EXPECT_EQ(LabelOf(Row(2)), (LabelPlace{120, 696, 600}));  // 120 + L + B + P
  EXPECT_EQ(Row(2).BoxTop, 912);
  EXPECT_EQ(Row(2).BoxWidth, 0);
  EXPECT_EQ(engine.ButtonRowTop(), 1272);
  EXPECT_EQ(engine.PageHeight(), 1887);

  // The page of 1887 fits into 3135, so no scroll bar narrows the fields and E is 4710: the open
  // box gets 4710 - 120 = 4590.
  EXPECT_FALSE(engine.VS().Visible());
  EXPECT_EQ(engine.EditTB()[0].MaxLength(), 10);
  EXPECT_EQ(engine.EditTB()[1].MaxLength(), 3);
  EXPECT_EQ(engine.EditTB()[2].MaxLength(), 0);
  EXPECT_EQ(PlaceOf(engine.EditTB()[0]), (Box{120, 336, 1320, 270}));
  EXPECT_EQ(PlaceOf(engine.EditTB()[1]), (Box{1710, 336, 480, 270}));
  EXPECT_EQ(PlaceOf(engine.EditTB()[2]), (Box{120, 912, 4590, 270}));
  EXPECT_EQ(PlaceOf(engine.EditLBL()[1]), (Box{1710, 120, 360, 216}));
  EXPECT_EQ(engine.ActCMD()[0].Top(), 1272);
  EXPECT_EQ(engine.ActCMD()[2].Left(), 4710 - 1095 - 120);
}

TEST_F(EditorTest, TheTallerFieldOfARowSetsItsHeight) {
  Build({Beside(KindText, "A", 4, true), Above(KindText, "B", 4), Beside(KindText, "C")});
  EXPECT_EQ(LabelOf(Row(0)), (LabelPlace{120, 150, 120}));
  // For a label beside its box, FieldWidth is label plus box, 120 + 600 = 720, without the gap of
  // 120 between them. The next field starts at 120 + 720 + 270 = 1110.
  EXPECT_EQ(BoxOf(Row(0)), (BoxPlace{360, 120, 600, 720}));
  EXPECT_EQ(LabelOf(Row(1)), (LabelPlace{1110, 120, 120}));
  EXPECT_EQ(BoxOf(Row(1)), (BoxPlace{1110, 336, 600, 600}));
  EXPECT_EQ(Row(2).BoxTop, 696);  // below the label-above field, not 120 + B + P
}

TEST_F(EditorTest, SameRowIsHonouredOnlyForFixedWidths) {
  // A length of 0 leaves the first box open to the right edge, so its request to share the row is
  // passed over and the second field starts a new row at 120 + 270 + 90 = 480.
  Build({Beside(KindText, "A", 0, true), Beside(KindText, "B")});
  EXPECT_EQ(Row(1).LabelLeft, 120);
  EXPECT_EQ(Row(1).BoxTop, 480);
}

TEST_F(EditorTest, CheckBoxesSideBySideUseTheDesignBoxHeightUntilATextBoxIsTaken) {
  // No text box taken yet: P = 310 - 180 = 130, B = 310.
  Build({Check("A", 5, true), Check("B")});
  EXPECT_EQ(BoxOf(Row(0)), (BoxPlace{120, 120, 5 * 120 + 400, 120 + 400}));
  EXPECT_EQ(BoxOf(Row(1)), (BoxPlace{120 + 520 + 310, 120, 0, 520}));
  EXPECT_EQ(engine.ButtonRowTop(), 120 + 310 + 30);
  EXPECT_EQ(PlaceOf(engine.EditChk()[0]), (Box{120, 120, 1000, 255}));
  EXPECT_EQ(PlaceOf(engine.EditChk()[1]), (Box{950, 120, 4710 - 950, 255}));
}

TEST_F(EditorTest, ACaptionPlacedFirstStartsAtPageTopZero) {
  // A caption in first place drops the usual top margin of 120, and everything below moves up with
  // it: the box starts at 0 + 216.
  Build({Caption("Head"), Beside(KindText, "X")});
  EXPECT_EQ(LabelOf(Row(0)), (LabelPlace{120, 0, 480}));
  EXPECT_EQ(LabelOf(Row(1)), (LabelPlace{120, 246, 120}));
  EXPECT_EQ(Row(1).BoxTop, 216);
  EXPECT_EQ(Row(1).BoxLeft, 360);
  EXPECT_EQ(engine.ButtonRowTop(), 576);
  EXPECT_EQ(PlaceOf(engine.EditLBL()[0]), (Box{120, 0, 480, 216}));
}

TEST_F(EditorTest, AMultiLineBoxLastFillsTheFormAboveTheButtons) {
  Build({Multi("Notes", 3)});  // P = 130: no text box taken
  EXPECT_EQ(LabelOf(Row(0)), (LabelPlace{120, 0, 600}));
  EXPECT_EQ(Row(0).BoxLeft, 120);
  EXPECT_EQ(Row(0).BoxTop, 216);
  EXPECT_EQ(Row(0).BoxHeight, 3 * 180 + 90);
  EXPECT_EQ(Row(0).BoxWidth, 0);
  EXPECT_EQ(engine.ButtonRowTop(), 216 + 630 + 130);
  EXPECT_EQ(engine.PageHeight(), 976 + 495 + 120);

  // With a multi-line box last and room to spare, the buttons go to the form's bottom instead of
  // following the page, and the box grows from 630 to 2184 to end 120 above them.
  EXPECT_EQ(engine.ActCMD()[0].Top(), 3135 - 120 - 495);
  EXPECT_EQ(engine.ActCMD()[2].Top(), 2520);
  EXPECT_EQ(PlaceOf(engine.MultiTB()[0]), (Box{120, 216, 4590, 2520 - 216 - 120}));

  SetInnerSize(4830, 1591);  // exactly the page: the buttons follow the page again
  EXPECT_FALSE(engine.VS().Visible());
  EXPECT_EQ(engine.ActCMD()[0].Top(), 976);
  EXPECT_EQ(PlaceOf(engine.MultiTB()[0]), (Box{120, 216, 4590, 630}));

  // One twip less than the page brings the scroll bar, whose 255 comes off the box's width.
  SetInnerSize(4830, 1590);
  EXPECT_TRUE(engine.VS().Visible());
  EXPECT_EQ(engine.VS().Max(), 1);
  EXPECT_EQ(engine.MultiTB()[0].Width(), 4590 - 255);
}

TEST_F(EditorTest, OnANarrowFormTheThirdButtonStandsRightOfTheSecond) {
  Build({Above(KindText, "Label"), Above(KindLong, "Data")}, {"&Save", "&Quit", "&Delete"});
  SetInnerSize(2000, 3135);
  // Keeping right would give 1880 - 1095 - 120 = 665, on top of the second button, so the place
  // after the second button, 2535, wins.
  EXPECT_EQ(engine.ActCMD()[2].Left(), 1320 + 1095 + 120);
  EXPECT_EQ(engine.EditTB()[0].Width(), 1880 - 120);
  SetInnerSize(300, 3135);
  EXPECT_EQ(engine.EditTB()[0].Width(), 120);  // the floor, though E - BoxLeft is 60
  SetInnerSize(100, 3135);
  EXPECT_EQ(engine.EditTB()[0].Width(), 120);  // E - BoxLeft is negative
  SetInnerSize(6000, 3135);
  EXPECT_EQ(engine.ActCMD()[2].Left(), 5880 - 1095 - 120);
  EXPECT_EQ(engine.EditTB()[1].Width(), 5880 - 120);  // a wider form widens every stretch field
}

// The page declares the smallest client area it keeps whole, which the view scrolls over in a
// window made smaller: however narrow the form, every field and button lies within the window or
// that area, and the form of the settings' own size needs no scrolling.
TEST_F(EditorTest, ThePageDeclaresTheClientAreaItKeepsWhole) {
  Build({Above(KindText, "Label"), Above(KindLong, "Data")}, {"&Save", "&Quit", "&Delete"});
  for (const forms::Twips width : {forms::Twips{6000}, forms::Twips{2000}, forms::Twips{300}}) {
    SCOPED_TRACE(width);
    SetInnerSize(width, 3135);
    for (const auto& control : Form().Controls()) {
      // The scroll bar is left out because it sits flush with the right edge, without the margin
      // of 120 added below. At width 2000 the third button ends at 2535 + 1095 = 3630, so the
      // declared minimum must be at least 3750.
      if (!control->Visible() || control.get() == &engine.VS()) continue;
      EXPECT_LE(control->Left() + control->Width() + 120,
                std::max(width, Form().ContentMinimumWidth()))
          << control->Name() << control->Index();
    }
  }
  // The button row with a margin of 120 above and below.
  EXPECT_EQ(Form().ContentMinimumHeight(), engine.ActCMD()[0].Height() + 240);
  BuildSettingsForm();
  EXPECT_LE(Form().ContentMinimumWidth(), 4830);
}

TEST_F(EditorTest, TheScrollBarAppearsOneTwipBelowThePageHeight) {
  BuildSettingsForm();
  // A page exactly as high as the form needs no bar; E goes back to 4710 and the third button
  // moves right with it.
  SetInnerSize(4830, 3507);
  EXPECT_FALSE(engine.VS().Visible());
  EXPECT_EQ(engine.ActCMD()[2].Left(), 4710 - 1095 - 120);
  SetInnerSize(4830, 3506);
  EXPECT_TRUE(engine.VS().Visible());
  EXPECT_EQ(engine.VS().Max(), 1);
  EXPECT_EQ(engine.VS().LargeChange(), 3506);
  EXPECT_EQ(engine.VS().Height(), 3506);
}

TEST_F(EditorTest, ScrollingMovesEveryControlButTheScrollBar) {
  BuildSettingsForm();
  engine.VS().SetValue(200);
  EXPECT_EQ(engine.ScrollOffset(), 200);
  EXPECT_EQ(engine.EditChk()[0].Top(), 120 - 200);
  EXPECT_EQ(engine.EditLBL()[1].Top(), 966 - 200);
  EXPECT_EQ(engine.EditTB()[0].Top(), 936 - 200);
  for (int k = 0; k <= 2; ++k) EXPECT_EQ(engine.ActCMD()[k].Top(), 2892 - 200);
  EXPECT_EQ(PlaceOf(engine.VS()), (Box{4575, 0, 255, 3135}));

  // The range shrinks to 3507 - 3400 = 107. The value of 200 is cut to that, and the controls must
  // follow the new offset.
  SetInnerSize(4830, 3400);  // a smaller maximum pulls the page back
  EXPECT_EQ(engine.VS().Max(), 107);
  EXPECT_EQ(engine.VS().Value(), 107);
  EXPECT_EQ(engine.ScrollOffset(), 107);
  EXPECT_EQ(engine.EditTB()[0].Top(), 936 - 107);

  SetInnerSize(4830, 4000);  // the page fits: shown from its top
  EXPECT_FALSE(engine.VS().Visible());
  EXPECT_EQ(engine.ScrollOffset(), 0);
  EXPECT_EQ(engine.EditTB()[0].Top(), 936);
  EXPECT_EQ(engine.ActCMD()[0].Top(), 2892);
}

TEST_F(EditorTest, ANewFormStartsAtTheTopThoughTheLastOneWasScrolled) {
  BuildSettingsForm();
  SetInnerSize(4830, 2000);
  // The range is 3507 - 2000 = 1507, so 1400 is taken as it is and the offset is truly non-zero
  // before the rebuild.
  engine.VS().SetValue(1400);
  BuildSettingsForm();
  EXPECT_EQ(engine.ScrollOffset(), 0);
  EXPECT_EQ(engine.VS().Value(), 0);
  EXPECT_EQ(engine.EditChk()[0].Top(), 120);
}

TEST_F(EditorTest, TheOperatorResizingTheWindowRearrangesIt) {
  BuildSettingsForm();
  ShowForm();
  const forms::Twips frameHeight = Form().FrameHeight();
  // The driver sets the outer size, so the frame is added to get an inner 6000 by 2000.
  driver.Resize(Form(), 6000 + Form().FrameWidth(), 2000 + frameHeight);
  EXPECT_EQ(Form().ScaleHeight(), 2000);
  EXPECT_EQ(engine.VS().Max(), 3507 - 2000);
  EXPECT_EQ(engine.EditTB()[0].Width(), 6000 - 120 - 255 - 1320);
  Form().SetWindowState(forms::WindowState::Minimized);  // nothing to arrange
  EXPECT_EQ(engine.EditTB()[0].Width(), 6000 - 120 - 255 - 1320);
}

TEST_F(EditorTest, WithoutFieldsThePageIsEmptyAndTheButtonsStay) {
  engine.EditorReset();
  engine.ClearActions();
  engine.AddSaveQuitActions();
  // Measuring comes first because it sets the places that arranging then fits to the form.
  engine.MeasureFields();
  engine.ArrangeFields();
  // Without fields not even the button row counts towards the page. The buttons still stand at the
  // form's bottom, 3135 - 120 - 495 = 2520.
  EXPECT_EQ(engine.PageHeight(), 0);
  EXPECT_FALSE(engine.VS().Visible());
  EXPECT_EQ(engine.ActCMD()[0].Top(), 2520);
  EXPECT_EQ(engine.ActCMD()[2].Left(), 2520);
}

TEST_F(EditorTest, FieldsThatAreNotEditableAreShownDisabled) {
  FieldSpec label = Above(KindText, "Label");
  label.editable = false;
  Build({label, Above(KindLong, "Data")});
  EXPECT_FALSE(engine.EditTB()[0].Enabled());
  EXPECT_TRUE(engine.EditTB()[1].Enabled());
}

// Metrics with fractions: H = 185 and W = 97.25, so a label is 222 high, a text box 277.5, and
// P = 92.5.
class FractionalMetrics : public forms::TextMetrics, public forms::Dialogs {
 public:
  forms::Twips TextWidth(const forms::Font&, std::string_view text) override {
    // 97.25 is exact in binary floating point, so two characters give exactly 194.5, a true tie
    // for the rounding checks.
    return 97.25f * static_cast<forms::Twips>(text.size());
  }
  forms::Twips TextHeight(const forms::Font&, std::string_view) override { return 185; }
  forms::MessageResult MessageBox(const std::string&, const std::string&, forms::MessageButtons,
                                  forms::DefaultButton) override {
    return forms::MessageResult::Ok;
  }
  std::optional<std::string> InputBox(const std::string&, const std::string&,
                                      const std::string&) override {
    return std::nullopt;
  }
};

TEST(EditorRounding, FractionalMeasuresRoundHalvesToEven) {
  FractionalMetrics metrics;
  forms::WindowSystem system(metrics, metrics);
  EditorEngine engine(system, nullptr);
  // Makes room for the table from text box to row, which add fills for each of the four text
  // boxes.
  engine.SizeTextBoxField(5);
  engine.EditorReset();
  engine.ClearActions();
  auto add = [&](int16_t kind, const std::string& caption, int16_t lines) {
    const int16_t row = engine.NewField();
    FieldEntry& f = engine.FieldTable()[static_cast<size_t>(row)];
    f.Kind = kind;
    f.LabelIndex = engine.NewLabel();
    engine.EditLBL()[f.LabelIndex].SetCaption(caption);
    if (kind == KindText) {
      f.ControlIndex = engine.NewTextBox();
      engine.TextBoxField()[static_cast<size_t>(f.ControlIndex)] = row;
      f.LabelBeside = kFlagSet;
      f.Editable = kFlagSet;
    } else {
      f.ControlIndex = 0;
      f.LineCount = lines;
    }
  };
  add(KindText, "ab", 0);
  add(KindMultiLine, "", 2);
  add(KindMultiLine, "", 3);
  for (int i = 0; i < 3; ++i) add(KindText, "a", 0);
  engine.MeasureFields();
  const auto& rows = engine.FieldTable();
  EXPECT_EQ(rows[0].LabelWidth, 194);  // 194.5
  EXPECT_EQ(rows[0].BoxLeft, 120 + 194 + 120);
  EXPECT_EQ(rows[1].LabelTop, 490);   // 120 + 277.5 + 92.5
  // Two lines give 2 * 185 + 92.5 = 462.5, which goes down to the even 462; three give 647.5,
  // which goes up to the even 648. Rounding halves always up or always down would fail one of the
  // two.
  EXPECT_EQ(rows[1].BoxHeight, 462);  // 462.5
  EXPECT_EQ(rows[2].BoxHeight, 648);  // 647.5
  EXPECT_EQ(rows[3].LabelWidth, 97);  // 97.25
  EXPECT_EQ(rows[5].BoxTop, rows[4].BoxTop + 370);

  // Bringing the last box into view on a form 1001 high: its bottom lies at 1877.5 - 1001
  // below the form, and 876.5 rounds to 876.
  engine.KDZ_Edit().SetClientSize(4830, 1001);
  engine.ArrangeFields();
  engine.KDZ_Edit().Show();  // the first button takes the focus and scrolls
  ASSERT_TRUE(engine.VS().Visible());
  // Starts from the top again, so that the offset read below comes from focusing the last box
  // alone.
  engine.VS().SetValue(0);
  const FieldEntry& last = rows[5];
  engine.EditTB()[3].SetFocus();
  // The place fits rounding at each row: 490 + 222 + 462 + 92.5 = 1266.5 gives 1266, then 1266 +
  // 222 + 648 + 92.5 = 2228.5 gives 2228, and two text rows of 370 lead to 2968.
  ASSERT_EQ(last.BoxTop, 2968);
  // The box's bottom, 2968 + 277.5 = 3245.5, less the form's 1001 is 2244.5, and the tie goes to
  // the even 2244.
  EXPECT_EQ(engine.ScrollOffset(), 2244);
  EXPECT_EQ(engine.ScrollOffset() % 2, 0);
}

}  // namespace
}  // namespace editor::testing
