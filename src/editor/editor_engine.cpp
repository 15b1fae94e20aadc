#include "editor/editor_engine.h"

#include "editor/int_val.h"

namespace editor {
namespace {

constexpr size_t kLoadedTableRows = 101;  // rows 0 to 100
constexpr int16_t kTableGrowth = 10;

}  // namespace

// design_ has to exist before WireHandlers runs. The handlers capture this, so the engine must
// stay at its address and outlive any event the form sends.
EditorEngine::EditorEngine(forms::WindowSystem& system, ActionHandler editorAction)
    : design_(CreateEditorDesign(system)), editorAction_(std::move(editorAction)) {
  WireHandlers();
}

void EditorEngine::WireHandlers() {
  forms::Form& form = KDZ_Edit();
  form.OnLoad = [this] { Form_Load(); };
  form.OnResize = [this] { Form_Resize(); };
  form.OnUnload = [this](bool& cancel) { Form_Unload(cancel); };
  // This also fires when ArrangeScrollBar sets the bar's value; VS_Change ignores it then by way
  // of adjustingScrollBar_.
  VS().Change = [this](int) { VS_Change(); };

  // Elements created later copy element 0 and with it these handlers.
  menuAct().ForEach(
      [this](forms::MenuItem& item) { item.Click = [this](int index) { menuAct_Click(index); }; });
  ActCMD().ForEach([this](forms::CommandButton& button) {
    button.Click = [this](int index) { ActCMD_Click(index); };
    button.GotFocus = [this](int index) { ActCMD_GotFocus(index); };
    button.KeyPress = [this](int, int& keyAscii) { QuitOnEscape(keyAscii); };
  });
  EditTB().ForEach([this](forms::TextBox& box) {
    box.GotFocus = [this](int index) { EditTB_GotFocus(index); };
    box.KeyPress = [this](int index, int& keyAscii) { EditTB_KeyPress(index, keyAscii); };
    box.LostFocus = [this](int index) { EditTB_LostFocus(index); };
  });
  MultiTB().ForEach([this](forms::TextBox& box) {
    box.GotFocus = [this](int index) { MultiTB_GotFocus(index); };
    box.KeyPress = [this](int, int& keyAscii) { QuitOnEscape(keyAscii); };
  });
  EditChk().ForEach([this](forms::CheckBox& box) {
    box.GotFocus = [this](int index) { EditChk_GotFocus(index); };
    box.KeyPress = [this](int, int& keyAscii) { QuitOnEscape(keyAscii); };
  });
}

void EditorEngine::Form_Load() {
  // Run-time elements outlive an unload of the form, so the counts start from what exists
  // (element 0 alone on the first load).
  labelsLoaded_ = static_cast<int16_t>(EditLBL().UBound() + 1);
  textBoxesLoaded_ = static_cast<int16_t>(EditTB().UBound() + 1);
  multiBoxesLoaded_ = static_cast<int16_t>(MultiTB().UBound() + 1);
  checkBoxesLoaded_ = static_cast<int16_t>(EditChk().UBound() + 1);
  // The table only grows here, so a load never drops rows that a larger form added.
  if (fieldTable_.size() < kLoadedTableRows) fieldTable_.resize(kLoadedTableRows);
  // Comes after the loaded counts are set, because hiding the controls loops up to them.
  EditInit();
}

void EditorEngine::SizeTextBoxField(int16_t lastIndex) {
  // The argument is an index, not a count: 3 gives four entries, and a negative one gives an empty
  // map.
  textBoxField_.assign(lastIndex < 0 ? 0 : static_cast<size_t>(lastIndex) + 1, 0);
}

void EditorEngine::HideFieldControls() {
  for (int i = 0; i < labelsLoaded_; ++i) EditLBL()[i].SetVisible(false);
  for (int i = 0; i < textBoxesLoaded_; ++i) EditTB()[i].SetVisible(false);
  for (int i = 0; i < multiBoxesLoaded_; ++i) MultiTB()[i].SetVisible(false);
  for (int i = 0; i < checkBoxesLoaded_; ++i) EditChk()[i].SetVisible(false);
}

void EditorEngine::EditInit() {
  HideFieldControls();
  labelsUsed_ = textBoxesUsed_ = multiBoxesUsed_ = checkBoxesUsed_ = 0;
}

void EditorEngine::EditorReset() {
  KDZ_Edit().Load();
  // A control of the previous form taking the focus back on the way to the new form's first
  // field would scroll the new page before it is seen.
  KDZ_Edit().ForgetActiveControl();
  fieldCount_ = 0;
  scrollOffset_ = 0;
  footRow_ = -1;
  labelsUsed_ = textBoxesUsed_ = multiBoxesUsed_ = checkBoxesUsed_ = 0;
  HideFieldControls();
}

int16_t EditorEngine::NewField() {
  const int16_t row = fieldCount_;
  // Grows when the row lies past the last index: row 101 in a table of 101 rows resizes it to 101
  // + 10 + 1 = 112. Growing may move the rows, so a reference into the table must not be kept
  // across this call.
  if (fieldTable_.empty() || static_cast<int>(fieldTable_.size()) - 1 < row) {
    fieldTable_.resize(static_cast<size_t>(row) + kTableGrowth + 1);
  }
  FieldEntry& entry = fieldTable_[static_cast<size_t>(row)];
  entry.DisplayFormat.clear();
  entry.MaxLength = 0;
  entry.LineCount = 0;
  entry.SameRow = 0;
  entry.LabelBeside = 0;
  fieldCount_ = static_cast<int16_t>(row + 1);
  return row;
}

// Returns the first element not yet taken. With used 0 and loaded 1 it returns element 0 and
// creates nothing; the next call finds used 2 above loaded 1, creates element 1 and returns that.
// Both counts are passed by reference and belong to the set given.
template <class T>
int16_t EditorEngine::Take(forms::ControlArray<T>& set, int16_t& used, int16_t& loaded) {
  const int16_t index = used;
  used = static_cast<int16_t>(used + 1);
  while (loaded < used) {
    set.Load(loaded);
    loaded = static_cast<int16_t>(loaded + 1);
  }
  return index;
}

forms::Twips EditorEngine::TextHeight() const { return KDZ_Edit().TextHeight("Hj"); }

int16_t EditorEngine::NewLabel() {
  const int16_t index = Take(EditLBL(), labelsUsed_, labelsLoaded_);
  forms::Label& label = EditLBL()[index];
  // MeasureFields reads element 0's height as the height of every label, so all labels need this
  // same factor.
  label.SetHeight(static_cast<forms::Twips>(1.2 * TextHeight()));
  label.SetForeColor(kLabelColor);
  label.SetVisible(true);
  return index;
}

int16_t EditorEngine::NewTextBox() {
  const int16_t index = Take(EditTB(), textBoxesUsed_, textBoxesLoaded_);
  forms::TextBox& box = EditTB()[index];
  // The half text height beyond the text becomes the box margin in MeasureFields: a text height of
  // 200 gives a box of 300 and a margin of 100.
  box.SetHeight(static_cast<forms::Twips>(1.5 * TextHeight()));
  box.SetVisible(true);
  // A reused box may still be disabled from a field that was not editable in an earlier form.
  box.SetEnabled(true);
  return index;
}

int16_t EditorEngine::NewCheckBox() {
  const int16_t index = Take(EditChk(), checkBoxesUsed_, checkBoxesLoaded_);
  EditChk()[index].SetVisible(true);
  return index;
}

// The namespace qualifier is needed: without it the member would call itself without end.
int16_t EditorEngine::IntVal(std::string_view text) const { return editor::IntVal(text); }

void EditorEngine::SendAction(const std::string& word) {
  // Calling an empty std::function throws, so an engine built without a handler drops the word.
  if (editorAction_) editorAction_(word);
}

}  // namespace editor
