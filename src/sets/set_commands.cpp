// The picker's commands: edit, new, copy and find, their prompts, and keeping the list's rows in
// line with the sets.

#include <algorithm>
#include <cctype>
#include <optional>

#include "placement/window_placement.h"
#include "sets/set_label.h"
#include "sets/set_picker.h"
#include "sets/set_row_text.h"

namespace sets {
namespace {

// Works on its own copy of the word, so the caller's text keeps its case.
std::string LowerCase(std::string word) {
  std::transform(word.begin(), word.end(), word.begin(), [](char ch) {
    // std::tolower takes only unsigned char values or EOF, so a negative char has to be cast
    // first.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  });
  return word;
}

}  // namespace

void SetPicker::PickerCommand(const std::string& word) {
  if (placement_->EditorKind == settings::kSetsKind) SetCommand(word);
}

int32_t SetPicker::SelectedSet() const {
  const int position = LB().ListIndex();
  return position < 0 ? -1 : LB().ItemData(position);
}

void SetPicker::SetCommand(const std::string& word) {
  const std::string command = LowerCase(word);
  if (command == "edit") {
    const int32_t selected = SelectedSet();
    if (selected < 0) return;
    currentSet_ = selected;
  } else if (command == "new") {
    const int32_t added = PromptNewSet();
    if (added < 0) return;
    currentSet_ = added;
    SyncPickerRow(currentSet_);
  } else if (command == "copy") {
    const int32_t source = SelectedSet();
    if (source < 0) return;
    const int32_t added = PromptNewSet();
    if (added < 0) return;
    currentSet_ = added;
    table_->SetData(currentSet_, (*table_)[source].Data);
    SyncPickerRow(currentSet_);
  } else if (command == "find") {
    const int32_t found = PromptFindSet();
    if (found < 0) return;
    currentSet_ = found;
  } else {
    return;
  }
  OpenSetEditor();
}

void SetPicker::OpenSetEditor() {
  // The picker is suspended before ShowSet opens the editor; CloseSetEditor undoes the two in
  // reverse order.
  settings::PickerSuspend(*placement_, KDZ_Pick());
  BuildSetEditorForm({});
  ShowSet((*table_)[currentSet_]);
}

int32_t SetPicker::PromptNewSet() {
  const std::optional<std::string> answer =
      system_->InputBox(std::string("New Set Label") + ":", "New Set", "");
  if (!answer || LabelKey(*answer).empty()) return -1;
  if (table_->FindSet(*answer) >= 0) {
    system_->MessageBox("Set Label Already Exists.", "New Set", forms::MessageButtons::Ok,
                        forms::DefaultButton::First);
    return -1;
  }
  const int32_t index = table_->AddSet(*answer);
  // Marked here and not on Save: a set added by the prompt stays in the table even when its editor
  // is quit.
  table_->MarkSetsDirty();
  return index;
}

int32_t SetPicker::PromptFindSet() {
  const std::optional<std::string> answer =
      system_->InputBox(std::string("Find Set Label") + ":", "Find Set", "");
  if (!answer || LabelKey(*answer).empty()) return -1;
  return table_->FindSet(*answer);
}

void SetPicker::SyncPickerRow(int32_t index) {
  const std::string text = SetRowText(*table_, index);
  forms::ListBox& list = LB();
  // Sorting separates list positions from table indexes, so the row is sought by its item data.
  // Returning at the first match also keeps the loop off positions that RemoveItem has shifted.
  for (int position = 0; position < list.ListCount(); ++position) {
    if (list.ItemData(position) != index) continue;
    if (text.empty()) {
      list.RemoveItem(position);
    } else {
      list.SetList(position, text);
    }
    return;
  }
  if (!text.empty()) list.SetItemData(list.AddItem(text), index);
}

}  // namespace sets
