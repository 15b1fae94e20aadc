/*
 * Builds the form's fixed part in code, and returns references to it for the engine to wire and
 * reuse. Positions are in twips. Most are only starting values, since the engine's layout moves
 * the controls for every form it builds.
 */
#include "editor/editor_design.h"

namespace editor {

EditorDesign CreateEditorDesign(forms::WindowSystem& system) {
  forms::Form& form = system.CreateForm("KDZ_Edit");
  form.SetCaption("EditData");
  form.SetFont(forms::Font{"Terminal", 9, false, 255});
  form.SetClientSize(4830, 3135);

  auto& actCmd = form.AddButtonArray("ActCMD");
  actCmd[0].Move(120, 2520, 1095, 495);
  actCmd[0].SetCaption("SAVE");
  const char* captions[] = {"SAVE", "Quit", "Delete"};
  for (int index = 1; index <= 2; ++index) {
    forms::CommandButton& button = actCmd.Load(index);
    // The step of 1200 less the width of 1095 leaves 105 between buttons: the lefts are 120, 1320
    // and 2520.
    button.Move(120 + 1200 * static_cast<forms::Twips>(index), 2520, 1095, 495);
    button.SetCaption(captions[index]);
    button.SetVisible(true);
  }
  auto& vs = form.AddScrollBar("VS");
  // The top and width set here last: ArrangeScrollBar passes both back unchanged and computes only
  // the left edge and height.
  vs.Move(4560, 0, 255, 2895);
  auto& editChk = form.AddCheckBoxArray("EditChk");
  editChk[0].Move(240, 1920, 4095, 255);
  editChk[0].SetCaption("Check1");
  auto& multiTb = form.AddTextBoxArray("MultiTB", true);
  multiTb[0].Move(120, 960, 4215, 795);
  auto& editTb = form.AddTextBoxArray("EditTB");
  editTb[0].Move(120, 360, 4215, 310);
  editTb[0].SetText("Text1");
  auto& editLbl = form.AddLabelArray("EditLBL");
  editLbl[0].Move(120, 720, 4215, 255);
  editLbl[0].SetCaption("Label1");
  editLbl[0].SetForeColor(kLabelColor);
  editLbl[0].SetTransparent(true);

  auto& menuFile = form.AddMenu("menuFile", "&File");
  auto& menuAct = form.AddMenuItemArray(menuFile, "menuAct", "Action1");
  return EditorDesign{form, actCmd, vs, editChk, multiTb, editTb, editLbl, menuFile, menuAct};
}

}  // namespace editor
