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

// The five measures of the form's font, in twips.
struct Measures {
  double H;  // text height, of "Hj"
  double W;  // digit width, of "0"
  double P;  // box margin: a text box's height beyond the text
  double B;  // box row height
  double L;  // label height
};

int16_t Sum16(int a, int b) { return static_cast<int16_t>(a + b); }

}  // namespace

void EditorEngine::MeasureFields() {
  if (fieldCount_ == 0) {
    pageHeight_ = 0;
    return;
  }
  const forms::Form& form = KDZ_Edit();
  Measures m{};
  m.H = form.TextHeight("Hj");
  m.W = form.TextWidth("0");
  m.P = EditTB()[0].Height() - m.H;
  m.B = m.H + m.P;
  m.L = EditLBL()[0].Height();

  int16_t x = 120;  // where the next field of the current row starts
  int16_t r = 120;  // top of the current row
  int16_t z = 0;    // lowest bottom so far
  auto lowerTo = [&z](double bottom) {
    if (bottom > z) z = Round16(bottom);
  };
  auto captionLength = [](const std::string& caption) {
    return static_cast<double>(caption.size());
  };

  for (int i = 0; i < fieldCount_; ++i) {
    FieldEntry& f = fieldTable_[static_cast<size_t>(i)];
    const std::string labelCaption =
        EditLBL().Exists(f.LabelIndex) ? EditLBL()[f.LabelIndex].Caption() : std::string();
    if (f.Kind == KindCaption) {
      f.LabelLeft = 120;
      f.LabelTop = z;
      f.LabelWidth = Round16(m.W * captionLength(labelCaption));
      z = Round16(z + m.L);
      r = z;
      x = 120;
      continue;
    }
    if (f.Kind == KindMultiLine) {
      f.LabelLeft = 120;
      f.LabelTop = z;
      f.LabelWidth = Round16(m.W * captionLength(labelCaption));
      f.BoxLeft = 120;
      f.BoxTop = Round16(z + m.L);
      f.BoxHeight = Round16(f.LineCount * m.H + m.H / 2);
      f.BoxWidth = 0;
      z = Round16(f.BoxTop + f.BoxHeight + m.P);
      r = z;
      x = 120;
      continue;
    }
    if (f.Kind == KindCheck) {
      const std::string checkCaption =
          EditChk().Exists(f.ControlIndex) ? EditChk()[f.ControlIndex].Caption() : std::string();
      f.BoxWidth = f.MaxLength == 0 ? int16_t{0} : Round16(f.MaxLength * m.W + 400);
      f.FieldWidth = Round16(m.W * captionLength(checkCaption) + 400);
      f.BoxLeft = x;
      f.BoxTop = r;
      lowerTo(r + m.B + 30);
    } else {
      f.LabelWidth = Round16(m.W * captionLength(labelCaption));
      forms::TextBox* box = EditTB().Exists(f.ControlIndex) ? &EditTB()[f.ControlIndex] : nullptr;
      const bool fixed = f.MaxLength != 0;
      f.BoxWidth = fixed ? Round16(f.MaxLength * m.W + 120) : int16_t{0};
      if (box != nullptr) box->SetMaxLength(f.MaxLength);
      if (f.LabelBeside != 0) {
        f.LabelTop = Sum16(r, 30);
        f.LabelLeft = x;
        f.BoxTop = r;
        f.BoxLeft = Sum16(Sum16(x, f.LabelWidth), 120);
        if (fixed) f.FieldWidth = Sum16(f.BoxWidth, f.LabelWidth);
        lowerTo(r + m.B + m.P);
      } else {
        f.LabelTop = r;
        f.LabelLeft = x;
        f.BoxTop = Round16(r + m.L);
        f.BoxLeft = x;
        if (fixed) f.FieldWidth = std::max(f.LabelWidth, f.BoxWidth);
        lowerTo(r + m.L + m.B + m.P);
      }
    }
    // The row rule: only a field of fixed width lets the next one stand beside it.
    if (f.SameRow != 0 && f.BoxWidth > 0) {
      x = Round16(x + f.FieldWidth + m.B);
    } else {
      x = 120;
      r = z;
    }
  }
  buttonRowTop_ = z;
  pageHeight_ = Round16(z + ActCMD()[0].Height() + 120);
}

void EditorEngine::ArrangeFields() {
  forms::Form& form = KDZ_Edit();
  const double innerWidth = form.ScaleWidth();
  const double innerHeight = form.ScaleHeight();
  if (innerWidth == 0 || innerHeight == 0) return;

  int16_t e = Round16(innerWidth - 120);  // the right edge of stretching fields
  forms::ScrollBar& vs = VS();
  adjustingScrollBar_ = true;
  if (innerHeight >= pageHeight_) {
    vs.SetVisible(false);
    scrollOffset_ = 0;
  } else {
    e = Round16(e - vs.Width());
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
  if (fieldCount_ == 0) return;

  const int s = scrollOffset_;
  for (int i = 0; i < fieldCount_; ++i) {
    const FieldEntry& f = fieldTable_[static_cast<size_t>(i)];
    const int stretch = f.BoxWidth > 0 ? f.BoxWidth : std::max(e - f.BoxLeft, 120);
    auto placeLabel = [&] {
      if (!EditLBL().Exists(f.LabelIndex)) return;
      forms::Label& label = EditLBL()[f.LabelIndex];
      label.Move(f.LabelLeft, static_cast<forms::Twips>(f.LabelTop - s), f.LabelWidth,
                 label.Height());
    };
    if (f.Kind == KindCaption) {
      placeLabel();
    } else if (f.Kind == KindMultiLine) {
      placeLabel();
      if (MultiTB().Exists(f.ControlIndex)) {
        MultiTB()[f.ControlIndex].Move(f.BoxLeft, static_cast<forms::Twips>(f.BoxTop - s),
                                       static_cast<forms::Twips>(stretch), f.BoxHeight);
      }
    } else if (f.Kind == KindCheck) {
      if (EditChk().Exists(f.ControlIndex)) {
        forms::CheckBox& box = EditChk()[f.ControlIndex];
        box.Move(f.BoxLeft, static_cast<forms::Twips>(f.BoxTop - s),
                 static_cast<forms::Twips>(stretch), box.Height());
      }
    } else {
      placeLabel();
      if (EditTB().Exists(f.ControlIndex)) {
        forms::TextBox& box = EditTB()[f.ControlIndex];
        box.Move(f.BoxLeft, static_cast<forms::Twips>(f.BoxTop - s),
                 static_cast<forms::Twips>(stretch), box.Height());
        box.SetEnabled(f.Editable != 0);
      }
    }
  }

  // Buttons: below the last field, scrolling with the page; or, when the last field is a
  // multi-line box on a page shorter than the form, at the form's bottom with the box filling
  // the room above them.
  forms::ControlArray<forms::CommandButton>& buttons = ActCMD();
  const FieldEntry& last = fieldTable_[static_cast<size_t>(fieldCount_ - 1)];
  double buttonTop = static_cast<double>(buttonRowTop_) - s;
  if (innerHeight > pageHeight_ && last.Kind == KindMultiLine) {
    buttonTop = innerHeight - 120 - buttons[0].Height();
    if (MultiTB().Exists(last.ControlIndex)) {
      MultiTB()[last.ControlIndex].SetHeight(
          static_cast<forms::Twips>(buttonTop - last.BoxTop - 120));
    }
  }
  for (int k = 0; k <= 2; ++k) buttons[k].SetTop(static_cast<forms::Twips>(buttonTop));

  forms::CommandButton& third = buttons[2];
  const forms::CommandButton& second = buttons[1];
  int16_t thirdLeft = Round16(e - third.Width() - 120);
  const double secondEnd = second.Left() + second.Width() + 120;
  if (secondEnd > thirdLeft) thirdLeft = Round16(secondEnd);
  third.SetLeft(thirdLeft);
}

void EditorEngine::VS_Change() {
  if (adjustingScrollBar_ || !VS().Visible()) return;
  scrollOffset_ = static_cast<int16_t>(VS().Value());
  ArrangeFields();
}

}  // namespace editor
