#pragma once
// One copy of the whole program, for tests of its system setup editor: the program over the
// headless driver, a real Winsock, a fake desktop and a program folder of its own.

#include <string>
#include <vector>

#include "app/program.h"
#include "support/app_copy.h"
#include "support/temp_folder.h"

namespace testing_support {

struct SetupCopy {
  FolderServices services;
  app::Program program{services.InFolder()};
  app::Application& application = program.App();
  settings::Placement& placement = program.Placement();
  editor::EditorEngine& engine = program.Editor();
  setup::SystemSetup& setup = program.SystemSetup();
  setup::EditorActionRouter& router = program.Router();

  app::MainWindow& Main() { return application.Main(); }
  forms::HeadlessDriver& Driver() { return services.driver; }
  forms::Form& Editor() { return engine.KDZ_Edit(); }
  forms::Form& MainForm() { return Main().Window(); }
  std::string SavedFile() const { return TempFolder::ReadBytes(services.folder.Path("SD.dat")); }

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
