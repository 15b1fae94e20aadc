#pragma once
// The record editor engine: the one editor form KDZ_Edit, the field table that form builders
// fill, the layout of the fields on a scrolling page, the action buttons and menu, and the
// handling of input in the field controls. One object serves every editor of the program.
//
// How a form is built, top to bottom (BuildEditorForm in editor/editor_form_builder.h does it
// from a field table; a test may take a step on its own):
//   1. SizeTextBoxField(number of text boxes it takes);
//   2. EditorReset(), ClearActions(), then AddSaveQuitActions() (and AddDeleteAction()) or
//      AddAction(i, caption) for each of its captions;
//   3. per field: NewField(); take its controls (NewLabel for every kind but KindCheck, NewTextBox
//      or NewCheckBox for the kinds that have one); store ControlIndex and LabelIndex; for a text
//      box set TextBoxField()[ControlIndex] to the row; set Kind and whatever else the field
//      needs (a reused row keeps ShowZero and Editable from an earlier form); the caption of the
//      label or check box; the input control's tab position = the row;
//   4. tab positions of ActCMD 0, 1, 2 and VS = last row + 1, + 2, + 3, + 4;
//   5. MeasureFields(), ArrangeFields(); then fill the controls and show the form.
//
// Every action (menu item, button, Esc in a field control, closing the window) reaches the
// action handler as a word: the menu item's caption without "&", or "Quit".

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_design.h"
#include "editor/field_entry.h"
#include "editor/field_kind.h"
#include "platform/forms/window_system.h"

namespace editor {

class EditorEngine {
 public:
  using ActionHandler = std::function<void(const std::string& actionWord)>;

  // Creates the editor form, hidden and not yet loaded, on `system`. `editorAction` receives
  // every action word.
  EditorEngine(forms::WindowSystem& system, ActionHandler editorAction);
  EditorEngine(const EditorEngine&) = delete;
  EditorEngine& operator=(const EditorEngine&) = delete;

  // --- The form and its controls --------------------------------------------------------------
  forms::Form& KDZ_Edit() const { return design_.form; }
  forms::ControlArray<forms::CommandButton>& ActCMD() const { return design_.ActCMD; }
  forms::ScrollBar& VS() const { return design_.VS; }
  forms::ControlArray<forms::Label>& EditLBL() const { return design_.EditLBL; }
  forms::ControlArray<forms::TextBox>& EditTB() const { return design_.EditTB; }
  forms::ControlArray<forms::TextBox>& MultiTB() const { return design_.MultiTB; }
  forms::ControlArray<forms::CheckBox>& EditChk() const { return design_.EditChk; }
  forms::MenuItem& menuFile() const { return design_.menuFile; }
  forms::ControlArray<forms::MenuItem>& menuAct() const { return design_.menuAct; }

  // --- Field table and counters ---------------------------------------------------------------
  // Rows 0 to FieldCount() - 1 describe the form being built or shown. The table never shrinks;
  // rows are reused from form to form.
  std::vector<FieldEntry>& FieldTable() { return fieldTable_; }
  const std::vector<FieldEntry>& FieldTable() const { return fieldTable_; }
  int16_t FieldCount() const { return fieldCount_; }
  // The row that owns each EditTB box, by the box's index.
  std::vector<int16_t>& TextBoxField() { return textBoxField_; }
  const std::vector<int16_t>& TextBoxField() const { return textBoxField_; }
  // Sizes TextBoxField to the indices 0 to lastIndex, every entry 0.
  void SizeTextBoxField(int16_t lastIndex);

  int16_t LabelsLoaded() const { return labelsLoaded_; }
  int16_t TextBoxesLoaded() const { return textBoxesLoaded_; }
  int16_t MultiBoxesLoaded() const { return multiBoxesLoaded_; }
  int16_t CheckBoxesLoaded() const { return checkBoxesLoaded_; }
  int16_t LabelsUsed() const { return labelsUsed_; }
  int16_t TextBoxesUsed() const { return textBoxesUsed_; }
  int16_t MultiBoxesUsed() const { return multiBoxesUsed_; }
  int16_t CheckBoxesUsed() const { return checkBoxesUsed_; }

  // Page coordinate of the button row; height of the page of fields and buttons; how far the
  // page is scrolled up (0: the top shows).
  int16_t ButtonRowTop() const { return buttonRowTop_; }
  int16_t PageHeight() const { return pageHeight_; }
  int16_t ScrollOffset() const { return scrollOffset_; }

  // --- Building a form ------------------------------------------------------------------------
  // Hides every existing field control (labels, text boxes, multi-line boxes, check boxes) and
  // sets the used counts to 0; leaves FieldCount and ScrollOffset alone.
  void EditInit();
  // Starts a new form: loads the editor form (hidden) if needed, sets FieldCount, ScrollOffset
  // and the used counts to 0 and hides every field control. Actions and menu stay as they are.
  void EditorReset();
  // The next row of FieldTable. DisplayFormat, MaxLength, LineCount, SameRow and LabelBeside
  // are cleared; every other member keeps what it held in an earlier form.
  int16_t NewField();
  // The next element of EditLBL, EditTB or EditChk, created on first need, made visible; a
  // label gets 1.2 and a text box 1.5 text heights and a text box is enabled. Returns its index.
  int16_t NewLabel();
  int16_t NewTextBox();
  int16_t NewCheckBox();
  // The caption row shown in the form's foot band below the page rather than on it, so that it
  // stays in view while the page scrolls (a status line); none again after EditorReset.
  void KeepRowInFoot(int16_t row) { footRow_ = row; }

  // --- Layout ---------------------------------------------------------------------------------
  // Computes every row's sizes and page places, the text boxes' length limits, ButtonRowTop and
  // PageHeight, from the form's font.
  void MeasureFields();
  // Places the controls for the form's current inner size and ScrollOffset, shows VS when the
  // page is taller than the form, and places the buttons.
  void ArrangeFields();

  // --- Actions --------------------------------------------------------------------------------
  // EditorReset, then hides every action menu item but the first, hides buttons 1 and 2 and
  // empties the captions of all three buttons.
  void ClearActions();
  // Menu items "&Save" and "&Quit", buttons "Save" and "Quit".
  void AddSaveQuitActions();
  // Menu item "&Delete", button "Delete".
  void AddDeleteAction();
  // Menu item `index` with the caption; for index 0 to 2 also its button, without "&".
  void AddAction(int16_t index, const std::string& caption);

  // --- Input ----------------------------------------------------------------------------------
  // The reading of KindInteger boxes (see editor/int_val.h).
  int16_t IntVal(std::string_view text) const;

 private:
  void WireHandlers();
  void Form_Load();
  void Form_Resize() { ArrangeFields(); }
  void Form_Unload(bool& cancel);
  void VS_Change();
  void menuAct_Click(int index);
  void ActCMD_Click(int index);
  void EditTB_GotFocus(int index);
  void EditTB_KeyPress(int index, int& keyAscii);
  void EditTB_LostFocus(int index);
  void MultiTB_GotFocus(int index);
  void EditChk_GotFocus(int index);
  void ActCMD_GotFocus(int index);
  void QuitOnEscape(int& keyAscii);

  // The parts of ArrangeFields: the scroll bar (returning the right edge of stretching fields),
  // one row's controls, the buttons.
  int16_t ArrangeScrollBar(double innerWidth, double innerHeight);
  // The form's content minimum, from the page just measured.
  void DeclareContentMinimum();
  void PlaceField(const FieldEntry& f, int16_t rightEdge);
  void PlaceButtons(double innerHeight, int16_t rightEdge);
  void HideFieldControls();
  // The row's text box takes its label's caption as its name for assistive technology.
  void NameFieldBox(const FieldEntry& f);
  template <class T>
  int16_t Take(forms::ControlArray<T>& set, int16_t& used, int16_t& loaded);
  forms::Twips TextHeight() const;
  // The row owning text box `index`, or null when the builder mapped it to no row in use.
  const FieldEntry* FieldOfTextBox(int index) const;
  void BringFieldIntoView(const forms::Control& control);
  void BringButtonIntoView(const forms::Control& control);
  void ScrollTo(double value);
  void SendAction(const std::string& word);

  EditorDesign design_;
  ActionHandler editorAction_;

  std::vector<FieldEntry> fieldTable_;
  int16_t fieldCount_ = 0;
  std::vector<int16_t> textBoxField_;
  int16_t labelsLoaded_ = 0, textBoxesLoaded_ = 0, multiBoxesLoaded_ = 0, checkBoxesLoaded_ = 0;
  int16_t labelsUsed_ = 0, textBoxesUsed_ = 0, multiBoxesUsed_ = 0, checkBoxesUsed_ = 0;
  int16_t buttonRowTop_ = 0;
  int16_t pageHeight_ = 0;
  int16_t scrollOffset_ = 0;
  int16_t footRow_ = -1;  // the row kept in the foot band; -1: none
  int16_t footBand_ = 0;  // the band's height, 0 without one
  // Set while ArrangeFields adjusts VS itself, so that the scroll bar's own clamping cannot move
  // the page behind its back.
  bool adjustingScrollBar_ = false;
};

}  // namespace editor
