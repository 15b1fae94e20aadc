#include "sets/pick_design.h"

namespace sets {

PickDesign CreatePickDesign(forms::WindowSystem& system) {
  forms::Form& form = system.CreateForm("KDZ_Pick");
  form.SetCaption("EditPick");
  form.SetFont(forms::Font{"Terminal", 9, false, 255});

  forms::ListBox& list = form.AddListBox("LB", true);
  list.Move(kListLeft, kListTop, 4455, 2580);
  forms::Label& head = form.AddLabel("HeadLBL");
  head.Move(180, 120, 10000, 255);
  head.SetCaption("Pick");
  head.SetForeColor(forms::Color::Rgb(0, 0, 64));
  head.SetTransparent(true);
  list.SetLabelledBy(&head);

  forms::MenuItem& menuFile = form.AddMenu("menuFile", "&File");
  forms::MenuItem& menuExit = form.AddMenuItem(menuFile, "menuExit", "E&xit");
  forms::MenuItem& menuSel = form.AddMenu("MenuSel", "&Selection");
  auto& menuAct = form.AddMenuItemArray(menuSel, "menuAct", "Action1");

  // The menu bar is part of the outer size, so the form is placed once the bar exists.
  form.Move(165, 450, 4770, 3225);
  return PickDesign{form, list, head, menuFile, menuExit, menuSel, menuAct};
}

}  // namespace sets
