// Measuring the fields onto the page and arranging the controls for the form's size and scroll
// position.

#include <algorithm>
#include <string>

#include "editor/editor_engine.h"
#include "settings/rounding.h"

namespace editor {

using settings::Round16;
using settings::RoundToInt;

namespace {

// The page's design measures, in twips.
// Between the form's edges and the fields: left, top (of the first row of boxes), right (of the
// stretching fields) and below the buttons.
constexpr int16_t kPageMargin = 120;
// Between a label and the box beside it.
constexpr int16_t kLabelGap = 120;
// A fixed-width box's width beyond its characters, and a check box's beyond its caption's.
constexpr int16_t kBoxTextRoom = 120;
constexpr int16_t kCheckMarkRoom = 400;
// A label beside its box stands this much lower, level with the box's text; a row of check
// boxes is this much taller than a row of boxes.
constexpr int16_t kLabelDrop = 30;
constexpr int16_t kCheckRowExtra = 30;
// A stretching field is never narrower.
constexpr int kLeastStretchWidth = 120;
// Between the second and the third button at the least, and between a box that fills the room
// above the buttons and the buttons.
constexpr int16_t kButtonGap = 120;

// The five measures of the form's font, in twips.
struct FontMeasures {
  double textHeight;   // of "Hj"
  double digitWidth;   // of "0"
  double boxMargin;    // a text box's height beyond the text
  double boxRow;       // the height of a row of boxes
  double labelHeight;  // the height of a label
};

int16_t Sum16(int a, int b) { return static_cast<int16_t>(a + b); }

// The width of a caption's characters, and with so much room beyond them.
int16_t CaptionWidth(const FontMeasures& m, const std::string& caption, int16_t room = 0) {
  return Round16(m.digitWidth * static_cast<double>(caption.size()) + room);
}

// Where the next field goes while the page is measured top down.
struct PageCursor {
  int16_t left = kPageMargin;    // where the next field of the current row starts
  int16_t rowTop = kPageMargin;  // the top of the current row
  int16_t bottom = 0;            // the lowest bottom so far

  void LowerTo(double newBottom) {
    if (newBottom > bottom) bottom = Round16(newBottom);
  }
  // The next field starts a row of its own below everything so far.
  void EndRow() {
    left = kPageMargin;
    rowTop = bottom;
  }
  // Only a field of fixed width lets the next one stand beside it.
  void FollowRowRule(const FieldEntry& f, const FontMeasures& m) {
    if (f.SameRow != 0 && f.BoxWidth > 0) {
      left = Round16(left + f.FieldWidth + m.boxRow);
    } else {
      EndRow();
    }
  }
};

// A heading or blank line: a row of its own at the bottom of everything above.
void MeasureCaption(FieldEntry& f, const std::string& caption, const FontMeasures& m,
                    PageCursor& page) {
  f.LabelLeft = kPageMargin;
  f.LabelTop = page.bottom;
  f.LabelWidth = CaptionWidth(m, caption);
  page.bottom = Round16(page.bottom + m.labelHeight);
  page.EndRow();
}

// A label with a multi-line box below it, stretching; a row of its own.
void MeasureMultiLine(FieldEntry& f, const std::string& caption, const FontMeasures& m,
                      PageCursor& page) {
  f.LabelLeft = kPageMargin;
  f.LabelTop = page.bottom;
  f.LabelWidth = CaptionWidth(m, caption);
  f.BoxLeft = kPageMargin;
  f.BoxTop = Round16(page.bottom + m.labelHeight);
  f.BoxHeight = Round16(f.LineCount * m.textHeight + m.textHeight / 2);
  f.BoxWidth = 0;
  page.bottom = Round16(f.BoxTop + f.BoxHeight + m.boxMargin);
  page.EndRow();
}

void MeasureCheck(FieldEntry& f, const std::string& caption, const FontMeasures& m,
                  PageCursor& page) {
  f.BoxWidth = f.MaxLength == 0 ? int16_t{0} : Round16(f.MaxLength * m.digitWidth + kCheckMarkRoom);
  f.FieldWidth = CaptionWidth(m, caption, kCheckMarkRoom);
  f.BoxLeft = page.left;
  f.BoxTop = page.rowTop;
  page.LowerTo(page.rowTop + m.boxRow + kCheckRowExtra);
  page.FollowRowRule(f, m);
}

// A label and a single-line box, the label beside the box or above it.
void MeasureTextBox(FieldEntry& f, const std::string& caption, const FontMeasures& m,
                    PageCursor& page) {
  f.LabelWidth = CaptionWidth(m, caption);
  const bool fixed = f.MaxLength != 0;
  f.BoxWidth = fixed ? Round16(f.MaxLength * m.digitWidth + kBoxTextRoom) : int16_t{0};
  f.LabelLeft = page.left;
  if (f.LabelBeside != 0) {
    f.LabelTop = Sum16(page.rowTop, kLabelDrop);
    f.BoxTop = page.rowTop;
    f.BoxLeft = Sum16(Sum16(page.left, f.LabelWidth), kLabelGap);
    if (fixed) f.FieldWidth = Sum16(f.BoxWidth, f.LabelWidth);
    page.LowerTo(page.rowTop + m.boxRow + m.boxMargin);
  } else {
    f.LabelTop = page.rowTop;
    f.BoxTop = Round16(page.rowTop + m.labelHeight);
    f.BoxLeft = page.left;
    if (fixed) f.FieldWidth = std::max(f.LabelWidth, f.BoxWidth);
    page.LowerTo(page.rowTop + m.labelHeight + m.boxRow + m.boxMargin);
  }
  page.FollowRowRule(f, m);
}

}  // namespace

void EditorEngine::NameFieldBox(const FieldEntry& f) {
  if (f.Kind == KindCaption || f.Kind == KindCheck || !EditLBL().Exists(f.LabelIndex)) return;
  forms::ControlArray<forms::TextBox>& boxes = f.Kind == KindMultiLine ? MultiTB() : EditTB();
  if (boxes.Exists(f.ControlIndex)) boxes[f.ControlIndex].SetLabelledBy(&EditLBL()[f.LabelIndex]);
}

void EditorEngine::MeasureFields() {
  if (fieldCount_ == 0) {
    pageHeight_ = 0;
    return;
  }
  const forms::Form& form = KDZ_Edit();
  FontMeasures m{};
  m.textHeight = form.TextHeight("Hj");
  m.digitWidth = form.TextWidth("0");
  m.boxMargin = EditTB()[0].Height() - m.textHeight;
  m.boxRow = m.textHeight + m.boxMargin;
  m.labelHeight = EditLBL()[0].Height();

  PageCursor page;
  for (int i = 0; i < fieldCount_; ++i) {
    FieldEntry& f = fieldTable_[static_cast<size_t>(i)];
    const std::string labelCaption =
        EditLBL().Exists(f.LabelIndex) ? EditLBL()[f.LabelIndex].Caption() : std::string();
    if (i == footRow_ && f.Kind == KindCaption) {
      // Beside the page, not on it: placed in the foot band by ArrangeFields.
      PageCursor foot;
      MeasureCaption(f, labelCaption, m, foot);
    } else if (f.Kind == KindCaption) {
      MeasureCaption(f, labelCaption, m, page);
    } else if (f.Kind == KindMultiLine) {
      MeasureMultiLine(f, labelCaption, m, page);
    } else if (f.Kind == KindCheck) {
      MeasureCheck(
          f, EditChk().Exists(f.ControlIndex) ? EditChk()[f.ControlIndex].Caption() : std::string(),
          m, page);
    } else {
      if (EditTB().Exists(f.ControlIndex)) EditTB()[f.ControlIndex].SetMaxLength(f.MaxLength);
      MeasureTextBox(f, labelCaption, m, page);
    }
    NameFieldBox(f);
  }
  buttonRowTop_ = page.bottom;
  pageHeight_ = Round16(page.bottom + ActCMD()[0].Height() + kPageMargin);
  // The foot row's label, half a margin above and below it; the form is the other kinds' too,
  // which have none.
  const bool foot = footRow_ >= 0 && footRow_ < fieldCount_ &&
                    EditLBL().Exists(fieldTable_[static_cast<size_t>(footRow_)].LabelIndex);
  if (foot) {
    const forms::Label& label = EditLBL()[fieldTable_[static_cast<size_t>(footRow_)].LabelIndex];
    footBand_ = Round16(label.Height() + kPageMargin);
    KDZ_Edit().SetFootBand(footBand_, {&label});
  } else {
    footBand_ = 0;
    KDZ_Edit().SetFootBand(0, {});
  }
  DeclareContentMinimum();
}

// The smallest client area the page keeps whole, where a window made smaller scrolls instead
// of cutting fields off: each field's fixed part (a label, a fixed-width box, a check box's
// caption) and a stretching box at its least, the buttons as they stand, the scroll bar beside
// them. The page scrolls in its own bar, so a row of buttons high is enough. The fields are
// arranged in the window's own client area as ever: the view only scrolls over the rest.
void EditorEngine::DeclareContentMinimum() {
  double widest = 0;
  const auto reach = [&widest](double right) { widest = std::max(widest, right); };
  for (int i = 0; i < fieldCount_; ++i) {
    const FieldEntry& f = fieldTable_[static_cast<size_t>(i)];
    if (f.Kind != KindCheck) reach(f.LabelLeft + f.LabelWidth);
    if (f.Kind == KindCaption) continue;
    if (f.Kind == KindCheck) {
      reach(f.BoxLeft + (f.BoxWidth > 0 ? f.BoxWidth : f.FieldWidth));
    } else {
      reach(f.BoxLeft + (f.BoxWidth > 0 ? f.BoxWidth : kLeastStretchWidth));
    }
  }
  forms::ControlArray<forms::CommandButton>& buttons = ActCMD();
  double buttonsEnd = 0;
  for (int k = 0; k <= 1; ++k) {
    if (buttons[k].Visible()) {
      buttonsEnd = std::max<double>(buttonsEnd, buttons[k].Left() + buttons[k].Width());
    }
  }
  // The third keeps to the right edge, never over the second.
  if (buttons[2].Visible()) buttonsEnd += kButtonGap + buttons[2].Width() + kButtonGap;
  reach(buttonsEnd);
  KDZ_Edit().SetContentMinimum(
      static_cast<forms::Twips>(widest + kPageMargin + VS().Width()),
      static_cast<forms::Twips>(buttons[0].Height() + 2 * kPageMargin + footBand_));
}

void EditorEngine::ArrangeFields() {
  const forms::Form& form = KDZ_Edit();
  const double innerWidth = form.ScaleWidth();
  // The page takes what the foot band leaves.
  const double innerHeight = form.ScaleHeight() - footBand_;
  if (innerWidth == 0 || form.ScaleHeight() == 0 || innerHeight <= 0) return;

  const int16_t rightEdge = ArrangeScrollBar(innerWidth, innerHeight);
  if (fieldCount_ == 0) return;
  for (int i = 0; i < fieldCount_; ++i) {
    const FieldEntry& f = fieldTable_[static_cast<size_t>(i)];
    if (i == footRow_ && footBand_ > 0) {
      forms::Label& label = EditLBL()[f.LabelIndex];
      label.Move(f.LabelLeft, form.FootBandTop() + kPageMargin / 2, f.LabelWidth, label.Height());
      continue;
    }
    PlaceField(f, rightEdge);
  }
  PlaceButtons(innerHeight, rightEdge);
}

int16_t EditorEngine::ArrangeScrollBar(double innerWidth, double innerHeight) {
  int16_t rightEdge = Round16(innerWidth - kPageMargin);
  forms::ScrollBar& vs = VS();
  adjustingScrollBar_ = true;
  if (innerHeight >= pageHeight_) {
    vs.SetVisible(false);
    scrollOffset_ = 0;
  } else {
    rightEdge = Round16(rightEdge - vs.Width());
    vs.SetVisible(true);
    vs.Move(static_cast<forms::Twips>(innerWidth - vs.Width()), vs.Top(), vs.Width(),
            static_cast<forms::Twips>(innerHeight));
    const int16_t maximum = Round16(pageHeight_ - innerHeight);
    if (scrollOffset_ > maximum) scrollOffset_ = maximum;
    vs.SetMin(0);
    vs.SetMax(maximum);
    vs.SetValue(scrollOffset_);
    vs.SetSmallChange(RoundToInt(TextHeight()));
    vs.SetLargeChange(RoundToInt(innerHeight));
  }
  adjustingScrollBar_ = false;
  return rightEdge;
}

void EditorEngine::PlaceField(const FieldEntry& f, int16_t rightEdge) {
  const int scroll = scrollOffset_;
  const auto onForm = [scroll](int16_t pageTop) {
    return static_cast<forms::Twips>(pageTop - scroll);
  };
  const auto stretch = static_cast<forms::Twips>(
      f.BoxWidth > 0 ? f.BoxWidth : std::max(rightEdge - f.BoxLeft, kLeastStretchWidth));
  if (f.Kind != KindCheck && EditLBL().Exists(f.LabelIndex)) {
    forms::Label& label = EditLBL()[f.LabelIndex];
    label.Move(f.LabelLeft, onForm(f.LabelTop), f.LabelWidth, label.Height());
  }
  if (f.Kind == KindCaption) return;
  if (f.Kind == KindMultiLine) {
    if (MultiTB().Exists(f.ControlIndex)) {
      MultiTB()[f.ControlIndex].Move(f.BoxLeft, onForm(f.BoxTop), stretch, f.BoxHeight);
    }
  } else if (f.Kind == KindCheck) {
    if (EditChk().Exists(f.ControlIndex)) {
      forms::CheckBox& box = EditChk()[f.ControlIndex];
      box.Move(f.BoxLeft, onForm(f.BoxTop), stretch, box.Height());
    }
  } else if (EditTB().Exists(f.ControlIndex)) {
    forms::TextBox& box = EditTB()[f.ControlIndex];
    box.Move(f.BoxLeft, onForm(f.BoxTop), stretch, box.Height());
    box.SetEnabled(f.Editable != 0);
  }
}

void EditorEngine::PlaceButtons(double innerHeight, int16_t rightEdge) {
  // Below the last field, scrolling with the page; or, when the last field is a multi-line box
  // on a page shorter than the form, at the form's bottom with the box filling the room above
  // them.
  forms::ControlArray<forms::CommandButton>& buttons = ActCMD();
  const FieldEntry& last = fieldTable_[static_cast<size_t>(fieldCount_ - 1)];
  double buttonTop = static_cast<double>(buttonRowTop_) - scrollOffset_;
  if (innerHeight > pageHeight_ && last.Kind == KindMultiLine) {
    buttonTop = innerHeight - kPageMargin - buttons[0].Height();
    if (MultiTB().Exists(last.ControlIndex)) {
      MultiTB()[last.ControlIndex].SetHeight(
          static_cast<forms::Twips>(buttonTop - last.BoxTop - kButtonGap));
    }
  }
  for (int k = 0; k <= 2; ++k) buttons[k].SetTop(static_cast<forms::Twips>(buttonTop));

  // The third button keeps to the right edge, but never overlaps the second.
  forms::CommandButton& third = buttons[2];
  const forms::CommandButton& second = buttons[1];
  int16_t thirdLeft = Round16(rightEdge - third.Width() - kButtonGap);
  const double secondEnd = second.Left() + second.Width() + kButtonGap;
  if (secondEnd > thirdLeft) thirdLeft = Round16(secondEnd);
  third.SetLeft(thirdLeft);
}

void EditorEngine::VS_Change() {
  if (adjustingScrollBar_ || !VS().Visible()) return;
  scrollOffset_ = static_cast<int16_t>(VS().Value());
  ArrangeFields();
}

}  // namespace editor
