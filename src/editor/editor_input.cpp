// Input in the field controls and on the buttons: keeping the focused control in view, key
// filtering, the normal form of a box's text, and Esc or closing the window as Quit.

#include "editor/editor_engine.h"
#include "editor/key_filter.h"
#include "editor/normal_form.h"
#include "platform/forms/key_codes.h"
#include "settings/rounding.h"

namespace editor {
namespace {

const std::string kQuit = "Quit";

}  // namespace

const FieldEntry* EditorEngine::FieldOfTextBox(int index) const {
  if (index < 0 || index >= static_cast<int>(textBoxField_.size())) return nullptr;
  const int row = textBoxField_[static_cast<size_t>(index)];
  if (row < 0 || row >= fieldCount_) return nullptr;
  return &fieldTable_[static_cast<size_t>(row)];
}

void EditorEngine::ScrollTo(double value) { VS().SetValue(settings::RoundToInt(value)); }

void EditorEngine::BringFieldIntoView(const forms::Control& control) {
  if (!VS().Visible()) return;
  const double t = control.Top();
  const double h = control.Height();
  const double inner = KDZ_Edit().ScaleHeight();
  if (t < 0) {
    ScrollTo(scrollOffset_ + t);
  } else if (t + h > inner) {
    ScrollTo(t + h - inner + scrollOffset_);
  }
}

void EditorEngine::BringButtonIntoView(const forms::Control& control) {
  if (!VS().Visible()) return;
  const double t = control.Top();
  const double h = control.Height();
  const double inner = KDZ_Edit().ScaleHeight();
  // The test is on the button's bottom in page coordinates, so on a scrolled page every focus
  // on a button aligns the button row with the bottom of the form.
  if (t + h + scrollOffset_ > inner) ScrollTo(t + h - inner + scrollOffset_);
}

void EditorEngine::EditTB_GotFocus(int index) {
  forms::TextBox& box = EditTB()[index];
  box.SetSelStart(0);
  box.SetSelLength(static_cast<int>(box.Text().size()));
  BringFieldIntoView(box);
}

void EditorEngine::MultiTB_GotFocus(int index) { BringFieldIntoView(MultiTB()[index]); }
void EditorEngine::EditChk_GotFocus(int index) { BringFieldIntoView(EditChk()[index]); }
void EditorEngine::ActCMD_GotFocus(int index) { BringButtonIntoView(ActCMD()[index]); }

void EditorEngine::QuitOnEscape(int& keyAscii) {
  if (keyAscii != forms::kKeyEscape) return;
  keyAscii = 0;
  SendAction(kQuit);
}

void EditorEngine::EditTB_KeyPress(int index, int& keyAscii) {
  if (keyAscii == forms::kKeyEscape) {
    QuitOnEscape(keyAscii);
    return;
  }
  const FieldEntry* field = FieldOfTextBox(index);
  if (field != nullptr) keyAscii = FilterFieldKey(field->Kind, keyAscii);
}

void EditorEngine::EditTB_LostFocus(int index) {
  const FieldEntry* field = FieldOfTextBox(index);
  if (field == nullptr) return;
  forms::TextBox& box = EditTB()[index];
  box.SetText(NormalForm(*field, box.Text()));
}

void EditorEngine::Form_Unload(bool& cancel) {
  cancel = true;
  SendAction(kQuit);
}

}  // namespace editor
