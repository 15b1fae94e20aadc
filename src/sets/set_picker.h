#pragma once
// The set picker KDZ_Pick and the set editor it opens on the record editor form: the list of the
// labelled sets, the commands edit, new, copy and find, the editor's Save, Quit and Delete, and
// the leaving of the picker, which writes the sets file when the sets changed.
//
// States: hidden (start-up, after PickerExit); picking (picker shown and enabled); editing
// (picker shown but disabled, the editor shown on CurrentSet). Everything here acts only while
// the placement's EditorKind is the sets kind.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_engine.h"
#include "platform/forms/window_system.h"
#include "sets/pick_design.h"
#include "sets/set_table.h"
#include "settings/placement.h"

namespace sets {

// What the picker needs from the application around it.
struct PickerHost {
  std::function<void()> MainDisable;
  std::function<void()> MainEnable;  // enables and shows the main window again
  // The sets file; asked at the time of writing, since start-up fixes the paths after the
  // picker is made.
  std::function<std::string()> SetsFilePath;
};

// The captions the entry gives the picker's command items; item 0 is what Enter and a double
// click in the list run.
inline constexpr std::array<std::string_view, 4> kPickerCommands{"&Edit", "&New", "&Copy", "&Find"};
inline constexpr const char* kPickerHeading = "Labelled Sets";
// The title of the message that tells the operator the sets file could not be written.
inline constexpr const char* kSaveSetsTitle = "Save Sets";

class SetPicker {
 public:
  // Creates the picker form, hidden and not yet loaded, on `system`. The engine's editor form
  // serves as the set editor; its Save, Quit and Delete words must be routed to SaveSet, QuitSet
  // and DeleteSet while the sets kind is current.
  SetPicker(forms::WindowSystem& system, editor::EditorEngine& engine,
            settings::Placement& placement, SetTable& table, PickerHost host);
  SetPicker(const SetPicker&) = delete;
  SetPicker& operator=(const SetPicker&) = delete;

  // --- The form and its controls --------------------------------------------------------------
  forms::Form& KDZ_Pick() const { return design_.form; }
  forms::ListBox& LB() const { return design_.LB; }
  forms::Label& HeadLBL() const { return design_.HeadLBL; }
  forms::MenuItem& menuFile() const { return design_.menuFile; }
  forms::MenuItem& menuExit() const { return design_.menuExit; }
  forms::MenuItem& MenuSel() const { return design_.MenuSel; }
  forms::ControlArray<forms::MenuItem>& menuAct() const { return design_.menuAct; }

  // The SetTable index of the set open in the set editor.
  int32_t CurrentSet() const { return currentSet_; }

  // --- Entering and leaving ---------------------------------------------------------------------
  // Makes the sets kind current, disables the main window, fills the list with one row per set
  // that has a label (its row text, its index as item data), gives the command items the
  // captions of kPickerCommands, sets the heading and shows the picker at its remembered place.
  void OpenSetPicker();
  // With the sets kind current: writes the sets file when the sets changed since start-up (a
  // write that fails is shown to the operator and leaves the sets in memory as they are), hides
  // the picker remembering its place, and enables the main window. Otherwise nothing.
  void PickerExit();

  // --- Commands -------------------------------------------------------------------------------
  // SetCommand of the word while the sets kind is current; otherwise nothing.
  void PickerCommand(const std::string& word);
  // "edit", "new", "copy" or "find", in any letter case; any other word does nothing. Each opens
  // the set editor on its set unless the operator gave no set: no selected row for edit and
  // copy, a cancelled or blank answer, a label in use for new and copy, an unknown one for find.
  void SetCommand(const std::string& word);
  // Asks for a new label ("New Set Label:"); returns the index of the set added for it, or -1
  // when the answer was cancelled, blank, or a label in use (which is told to the operator).
  int32_t PromptNewSet();
  // Asks for a label ("Find Set Label:"); returns the index of its set, or -1.
  int32_t PromptFindSet();
  // Brings the list row of set `index` in line with the set: its text replaced in place, the
  // row removed when the set has no label any more, or a row added in its sorted place.
  void SyncPickerRow(int32_t index);

  // --- The set editor -------------------------------------------------------------------------
  // The fields Label (shown disabled) and Data on the editor form; with no captions the actions
  // Save, Quit and Delete, else one action per caption.
  void BuildSetEditorForm(const std::vector<std::string>& captions);
  // Fills the two boxes, shows the editor at its remembered place with the caption
  // "Editing Set Label " + label + ":" and puts the focus in the Data box.
  void ShowSet(const SetEntry& set);
  // The set as the editor shows it: the Label box's text as it is, ValLong of the Data box.
  SetEntry ReadSet() const;
  // True when the Label box differs from the set's label (exactly) or the Data box does not
  // read as the set's data.
  bool SetChanged(const SetEntry& set) const;
  // The editor's actions. Save stores a changed set; Quit asks before dropping changes; Delete
  // asks, then frees the set's row. Each that closes the editor returns to the picker.
  void SaveSet();
  void QuitSet();
  void DeleteSet();
  // "Delete Set " + label + "?" and "Abandon Changes to Set " + label + "?"; true for Yes.
  bool ConfirmDeleteSet(int32_t index);
  bool ConfirmAbandonSet();

 private:
  void WireHandlers();
  void Form_Resize();
  void Form_Unload(bool& cancel);
  void LB_DblClick() { menuAct_Click(0); }
  void LB_KeyPress(int& keyAscii);
  void menuAct_Click(int index);
  void FillList();
  void GiveCommands(std::span<const std::string_view> captions);
  // The selected row's set, or -1 when no row is selected.
  int32_t SelectedSet() const;
  void OpenSetEditor();
  void CloseSetEditor();
  // CurrentSet names a row in use; the editor's actions ignore a word that comes without one.
  bool EditingASet() const;
  forms::TextBox& FieldBox(int row) const;

  forms::WindowSystem* system_;
  editor::EditorEngine* engine_;
  settings::Placement* placement_;
  SetTable* table_;
  PickerHost host_;
  PickDesign design_;
  int32_t currentSet_ = -1;
};

}  // namespace sets
