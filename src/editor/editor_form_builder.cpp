/*
 * Turns a table of field descriptions into the rows and controls of an editor form.
 * BuildEditorForm prepares the engine and its actions, then AddField fills one row per
 * description. Measuring follows once the rows are complete, because it reads their kinds, lengths
 * and captions; arranging comes last and places the controls from those measurements.
 */
#include "editor/editor_form_builder.h"

#include <algorithm>

#include "settings/flags.h"

namespace editor {
namespace {

// Must agree with the branches of AddField: the count made with it sizes the map that AddField
// writes. An unlisted kind code counts as a text box in both.
bool TakesTextBox(int16_t kind) {
  return kind != KindCheck && kind != KindCaption && kind != KindMultiLine;
}

// A non-empty caption list replaces the standard actions altogether, and `standard` is then
// ignored.
void AddActions(EditorEngine& engine, const std::vector<std::string>& captions,
                StandardActions standard) {
  engine.ClearActions();
  if (!captions.empty()) {
    for (size_t i = 0; i < captions.size(); ++i) {
      engine.AddAction(static_cast<int16_t>(i), captions[i]);
    }
    return;
  }
  engine.AddSaveQuitActions();
  if (standard == StandardActions::kSaveQuitDelete) engine.AddDeleteAction();
}

// Takes the row's controls and fills in what the table says about it.
void AddField(EditorEngine& engine, const FieldSpec& spec, int16_t& multiBoxesTaken) {
  const int16_t row = engine.NewField();
  // NewField may grow the table, so the row is looked up after it.
  FieldEntry& field = engine.FieldTable()[static_cast<size_t>(row)];
  field.Kind = spec.kind;
  if (spec.kind == KindCheck) {
    field.ControlIndex = engine.NewCheckBox();
    forms::CheckBox& box = engine.EditChk()[field.ControlIndex];
    box.SetTabIndex(row);
    box.SetCaption(spec.caption);
  } else {
    field.LabelIndex = engine.NewLabel();
    engine.EditLBL()[field.LabelIndex].SetCaption(spec.caption);
    // A caption is its label alone.
    if (spec.kind == KindMultiLine) {
      // The engine hands out no multi-line boxes: the builder takes them itself.
      field.ControlIndex = multiBoxesTaken++;
      forms::TextBox& box = engine.MultiTB().Load(field.ControlIndex);
      box.SetVisible(true);
      box.SetTabIndex(row);
    } else if (spec.kind != KindCaption) {
      field.ControlIndex = engine.NewTextBox();
      // Key filtering and the rewriting of text on leaving a box find the row, and so its kind,
      // through this entry.
      engine.TextBoxField()[static_cast<size_t>(field.ControlIndex)] = row;
      engine.EditTB()[field.ControlIndex].SetTabIndex(row);
    }
  }
  field.ShowZero = settings::FlagOf(spec.showZero);
  field.Editable = settings::FlagOf(spec.editable);
  field.LabelBeside = settings::FlagOf(spec.labelBeside);
  field.SameRow = settings::FlagOf(spec.sameRow);
  field.MaxLength = spec.maxLength;
  field.LineCount = spec.lineCount;
  field.DisplayFormat = spec.displayFormat;
  if (spec.keptInFoot && spec.kind == KindCaption) engine.KeepRowInFoot(row);
}

}  // namespace

void BuildEditorForm(EditorEngine& engine, std::span<const FieldSpec> fields,
                     const std::vector<std::string>& captions, StandardActions standard) {
  const auto textBoxes = std::count_if(
      fields.begin(), fields.end(), [](const FieldSpec& spec) { return TakesTextBox(spec.kind); });
  engine.SizeTextBoxField(static_cast<int16_t>(textBoxes));
  engine.EditorReset();
  AddActions(engine, captions, standard);

  // Counts per form, so two multi-line rows take MultiTB elements 0 and 1.
  int16_t multiBoxesTaken = 0;
  for (const FieldSpec& spec : fields) AddField(engine, spec, multiBoxesTaken);

  // Five fields give lastRow 4: buttons at 5, 6 and 7, scroll bar at 8. An empty table gives -1,
  // so the buttons start at 0.
  const int lastRow = static_cast<int>(fields.size()) - 1;
  for (int k = 0; k <= 2; ++k) engine.ActCMD()[k].SetTabIndex(lastRow + 1 + k);
  engine.VS().SetTabIndex(lastRow + 4);
  engine.MeasureFields();
  engine.ArrangeFields();
}

}  // namespace editor
