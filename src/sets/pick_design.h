#pragma once
// The set picker form KDZ_Pick as designed: hidden, the sorted list of sets with its heading, the
// File menu with Exit and the Selection menu with the first item of its indexed set of commands.
// The picker wires the handlers; further command items are created when the commands are given.

#include "platform/forms/window_system.h"

namespace sets {

struct PickDesign {
  forms::Form& form;
  forms::ListBox& LB;
  forms::Label& HeadLBL;
  forms::MenuItem& menuFile;
  forms::MenuItem& menuExit;
  forms::MenuItem& MenuSel;
  forms::ControlArray<forms::MenuItem>& menuAct;
};

// The list's place, which resizing keeps.
inline constexpr forms::Twips kListLeft = 120;
inline constexpr forms::Twips kListTop = 360;

// Creates the form on the window system at 165,450, 4770 x 3225 twips outside.
PickDesign CreatePickDesign(forms::WindowSystem& system);

}  // namespace sets
