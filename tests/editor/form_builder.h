#pragma once
// A form builder for tests that follows the builders' order: text boxes sized, reset, actions,
// fields top down with their tab positions, buttons and scroll bar after them, measure and
// arrange.

#include <string>
#include <vector>

#include "editor/editor_engine.h"

namespace editor::testing {

struct FieldSpec {
  int16_t kind = KindText;
  std::string caption;
  int16_t maxLength = 0;
  bool sameRow = false;
  bool labelBeside = false;
  int16_t lineCount = 0;
  bool showZero = false;
  bool editable = true;
  std::string displayFormat;
};

inline FieldSpec Field(int16_t kind, std::string caption, int16_t maxLength = 0, bool sameRow = false,
                       bool labelBeside = false) {
  FieldSpec spec;
  spec.kind = kind;
  spec.caption = std::move(caption);
  spec.maxLength = maxLength;
  spec.sameRow = sameRow;
  spec.labelBeside = labelBeside;
  return spec;
}
inline FieldSpec Check(std::string caption, int16_t maxLength = 0, bool sameRow = false) {
  return Field(KindCheck, std::move(caption), maxLength, sameRow);
}
inline FieldSpec Caption(std::string caption) { return Field(KindCaption, std::move(caption)); }
inline FieldSpec Beside(int16_t kind, std::string caption, int16_t maxLength = 0,
                        bool sameRow = false) {
  return Field(kind, std::move(caption), maxLength, sameRow, true);
}
inline FieldSpec Above(int16_t kind, std::string caption, int16_t maxLength = 0,
                       bool sameRow = false) {
  return Field(kind, std::move(caption), maxLength, sameRow, false);
}
inline FieldSpec Multi(std::string caption, int16_t lineCount) {
  FieldSpec spec = Field(KindMultiLine, std::move(caption));
  spec.lineCount = lineCount;
  return spec;
}

// Builds the form; an empty caption list gives Save and Quit.
inline void BuildForm(EditorEngine& engine, const std::vector<FieldSpec>& fields,
                    const std::vector<std::string>& actions = {}) {
  int16_t textBoxes = 0;
  for (const auto& f : fields) {
    if (f.kind != KindCheck && f.kind != KindCaption && f.kind != KindMultiLine) ++textBoxes;
  }
  engine.SizeTextBoxField(textBoxes);
  engine.EditorReset();
  engine.ClearActions();
  if (actions.empty()) {
    engine.AddSaveQuitActions();
  } else {
    for (size_t i = 0; i < actions.size(); ++i) engine.AddAction(static_cast<int16_t>(i), actions[i]);
  }
  int16_t multiBoxes = 0;
  int16_t row = -1;
  for (const auto& spec : fields) {
    row = engine.NewField();
    FieldEntry& f = engine.FieldTable()[static_cast<size_t>(row)];
    f.Kind = spec.kind;
    if (spec.kind == KindCheck) {
      f.ControlIndex = engine.NewCheckBox();
      engine.EditChk()[f.ControlIndex].SetCaption(spec.caption);
      engine.EditChk()[f.ControlIndex].SetTabIndex(row);
    } else {
      f.LabelIndex = engine.NewLabel();
      engine.EditLBL()[f.LabelIndex].SetCaption(spec.caption);
      if (spec.kind == KindMultiLine) {
        // No taker hands out multi-line boxes: a builder takes them itself.
        f.ControlIndex = multiBoxes++;
        forms::TextBox& box = engine.MultiTB().Load(f.ControlIndex);
        box.SetVisible(true);
        box.SetTabIndex(row);
      } else if (spec.kind != KindCaption) {
        f.ControlIndex = engine.NewTextBox();
        engine.TextBoxField()[static_cast<size_t>(f.ControlIndex)] = row;
        engine.EditTB()[f.ControlIndex].SetTabIndex(row);
      }
    }
    f.ShowZero = spec.showZero ? kFlagSet : kFlagClear;
    f.Editable = spec.editable ? kFlagSet : kFlagClear;
    if (spec.labelBeside) f.LabelBeside = kFlagSet;
    if (spec.sameRow) f.SameRow = kFlagSet;
    f.MaxLength = spec.maxLength;
    f.LineCount = spec.lineCount;
    f.DisplayFormat = spec.displayFormat;
  }
  for (int k = 0; k <= 2; ++k) engine.ActCMD()[k].SetTabIndex(row + 1 + k);
  engine.VS().SetTabIndex(row + 4);
  engine.MeasureFields();
  engine.ArrangeFields();
}

// The nine rows of the UDP settings form.
inline std::vector<FieldSpec> SettingsFields() {
  return {Check("UDP Enabled"), Check("UDP Server"), Caption(""), Beside(KindText, "My IP:   "),
          Beside(KindText, "Other IP:"), Beside(KindLong, "Port:    "), Caption(""),
          Beside(KindLong, "Auto Interval:"), Check("TX Auto Time: ")};
}

}  // namespace editor::testing
