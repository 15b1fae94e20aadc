#pragma once
// The editor form KDZ_Edit as designed: hidden, its action buttons, scroll bar, the element 0 of
// each field control set, and the File menu with its first action item. The engine wires the
// handlers; everything else on the form is created at run time.

#include "platform/forms/window_system.h"

namespace editor {

struct EditorDesign {
  forms::Form& form;
  forms::ControlArray<forms::CommandButton>& ActCMD;  // elements 0, 1 and 2
  forms::ScrollBar& VS;
  forms::ControlArray<forms::CheckBox>& EditChk;
  forms::ControlArray<forms::TextBox>& MultiTB;
  forms::ControlArray<forms::TextBox>& EditTB;
  forms::ControlArray<forms::Label>& EditLBL;
  forms::MenuItem& menuFile;
  forms::ControlArray<forms::MenuItem>& menuAct;
};

// Creates the form on the window system. Its client area is 4830 x 3135 twips.
EditorDesign CreateEditorDesign(forms::WindowSystem& system);

// The dark blue of the field labels.
inline constexpr forms::Color kLabelColor = forms::Color::Rgb(0, 0, 64);

}  // namespace editor
