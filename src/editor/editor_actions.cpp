// The form's actions: items of the File menu and, for the first three, the buttons below the
// fields. A click on either sends the menu item's caption without its accelerator marks.

#include "editor/editor_engine.h"
#include "settings/accelerators.h"

namespace editor {

void EditorEngine::ClearActions() {
  EditorReset();
  menuAct().ForEach([](forms::MenuItem& item) {
    if (item.Index() != 0) item.SetVisible(false);
  });
  ActCMD()[1].SetVisible(false);
  ActCMD()[2].SetVisible(false);
  for (int k = 0; k <= 2; ++k) ActCMD()[k].SetCaption("");
}

void EditorEngine::AddSaveQuitActions() {
  AddAction(0, "&Save");
  AddAction(1, "&Quit");
}

void EditorEngine::AddDeleteAction() { AddAction(2, "&Delete"); }

void EditorEngine::AddAction(int16_t index, const std::string& caption) {
  if (index < 0) return;
  // Load also fills a gap that earlier actions left below the menu's last item.
  forms::MenuItem& item = menuAct().Load(index);
  item.SetVisible(true);
  item.SetCaption(caption);
  if (index <= 2) {
    forms::CommandButton& button = ActCMD()[index];
    button.SetVisible(true);
    button.SetCaption(settings::StripAccelerators(caption));
  }
}

void EditorEngine::menuAct_Click(int index) {
  if (!menuAct().Exists(index)) return;
  SendAction(settings::StripAccelerators(menuAct()[index].Caption()));
}

void EditorEngine::ActCMD_Click(int index) { menuAct_Click(index); }

}  // namespace editor
