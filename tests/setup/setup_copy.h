#pragma once
// One copy of the program with its system setup editor, for tests: the application over the
// headless driver and real loopback sockets, the editor engine, the placement state, the system
// setup and the router of the editor's actions, put together as the program does.

#include <string>
#include <vector>

#include "app/app_copy.h"
#include "editor/editor_engine.h"
#include "settings/placement.h"
#include "settings/temp_folder.h"
#include "setup/editor_action_router.h"
#include "setup/system_setup.h"

namespace testing_support {

struct SetupCopy {
  SetupCopy() {
    copy.app.OpenSystemSetup = [this] { setup.OpenSystemSetup({}); };
  }

  AppCopy copy;
  settings::Placement placement;
  editor::EditorEngine engine{copy.driver.System(),
                              [this](const std::string& word) { router.EditorAction(word); }};
  setup::SystemSetup setup{copy.app, engine, placement};
  setup::EditorActionRouter router{placement, setup};

  forms::HeadlessDriver& Driver() { return copy.driver; }
  forms::Form& Editor() { return engine.KDZ_Edit(); }
  forms::Form& MainForm() { return copy.Main().Window(); }
  std::string SavedFile() const { return TempFolder::ReadBytes(copy.folder.Path("SD.dat")); }

  const editor::FieldEntry& Row(int row) const {
    return engine.FieldTable()[static_cast<size_t>(row)];
  }
  forms::TextBox& Box(int row) { return engine.EditTB()[Row(row).ControlIndex]; }
  forms::CheckBox& Check(int row) { return engine.EditChk()[Row(row).ControlIndex]; }
  forms::Control& Input(int row) {
    if (Row(row).Kind == editor::KindCheck) return Check(row);
    return Box(row);
  }

  // Tabs (a bounded number of times) until the row's control has the focus.
  bool TabTo(int row) {
    for (int step = 0; step < 20; ++step) {
      if (Input(row).HasFocus()) return true;
      Driver().Tab();
    }
    return false;
  }
  // Tabs into the row's box, which selects its text, and types over it.
  void TypeInto(int row, const std::string& text) {
    if (TabTo(row)) Driver().Type(text);
  }

  // The operator's keys: Alt+S on the main window; Alt+F then S or Q on the editor.
  void OpenByKeys() { Driver().Alt('S'); }
  void SaveByKeys() {
    Driver().Alt('F');
    Driver().MenuKey('S');
  }
  void QuitByKeys() {
    Driver().Alt('F');
    Driver().MenuKey('Q');
  }
};

}  // namespace testing_support
