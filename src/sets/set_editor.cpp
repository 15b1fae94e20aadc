// The set editor: the record editor form with the fields Label and Data, and its Save, Quit and
// Delete actions, each of which returns to the picker when it closes the editor.

#include "editor/editor_form_builder.h"
#include "placement/window_placement.h"
#include "sets/set_picker.h"
#include "settings/number_text.h"
#include "settings/value_conversions.h"

namespace sets {
namespace {

// The set editor's rows in the field table.
constexpr int16_t kLabelRow = 0;
constexpr int16_t kDataRow = 1;

}  // namespace

forms::TextBox& SetPicker::FieldBox(int row) const {
  return engine_->EditTB()[engine_->FieldTable()[static_cast<size_t>(row)].ControlIndex];
}

void SetPicker::BuildSetEditorForm(const std::vector<std::string>& captions) {
  editor::FieldSpec fields[2];
  fields[kLabelRow].kind = editor::KindText;
  fields[kLabelRow].caption = "Label";
  // Shown but not edited here: the label is the set's key in the table.
  fields[kLabelRow].editable = false;
  fields[kDataRow].kind = editor::KindLong;
  fields[kDataRow].caption = "Data";
  editor::BuildEditorForm(*engine_, fields, captions, editor::StandardActions::kSaveQuitDelete);
}

void SetPicker::ShowSet(const SetEntry& set) {
  FieldBox(kLabelRow).SetText(set.Label);
  FieldBox(kDataRow).SetText(settings::NonZeroText(settings::NumberText(set.Data)));
  settings::EditorOpen(*placement_, engine_->KDZ_Edit());
  engine_->KDZ_Edit().SetCaption("Editing Set Label " + set.Label + ":");
  FieldBox(kDataRow).SetFocus();
}

SetEntry SetPicker::ReadSet() const {
  return SetEntry{FieldBox(kLabelRow).Text(), settings::ValLong(FieldBox(kDataRow).Text())};
}

bool SetPicker::SetChanged(const SetEntry& set) const {
  if (set.Label != FieldBox(kLabelRow).Text()) return true;
  return settings::ValLong(FieldBox(kDataRow).Text()) != set.Data;
}

void SetPicker::CloseSetEditor() {
  settings::EditorClose(*placement_, engine_->KDZ_Edit());
  settings::PickerResume(*placement_, KDZ_Pick());
}

bool SetPicker::EditingASet() const { return currentSet_ >= 0 && currentSet_ < table_->SetCount(); }

void SetPicker::SaveSet() {
  if (!EditingASet()) return;
  if (SetChanged((*table_)[currentSet_])) {
    table_->Store(currentSet_, ReadSet());
    table_->MarkSetsDirty();
    SyncPickerRow(currentSet_);
  }
  CloseSetEditor();
}

void SetPicker::QuitSet() {
  if (!EditingASet()) return;
  if (!SetChanged((*table_)[currentSet_]) || ConfirmAbandonSet()) CloseSetEditor();
}

void SetPicker::DeleteSet() {
  if (!EditingASet() || !ConfirmDeleteSet(currentSet_)) return;
  // The row stays in use as a free row, its data kept, until AddSet reuses it.
  table_->SetLabel(currentSet_, std::string());
  table_->MarkSetsDirty();
  SyncPickerRow(currentSet_);
  CloseSetEditor();
}

bool SetPicker::ConfirmDeleteSet(int32_t index) {
  return system_->MessageBox("Delete Set " + (*table_)[index].Label + "?", "Confirm Delete",
                             forms::MessageButtons::YesNo,
                             forms::DefaultButton::First) == forms::MessageResult::Yes;
}

bool SetPicker::ConfirmAbandonSet() {
  return system_->MessageBox("Abandon Changes to Set " + (*table_)[currentSet_].Label + "?",
                             "Confirm Abandon", forms::MessageButtons::YesNo,
                             forms::DefaultButton::First) == forms::MessageResult::Yes;
}

}  // namespace sets
