#include "app/program.h"

namespace app {

Program::Program(const ApplicationServices& services)
    : application_(services),
      // The router is made after the editor; no action word can arrive before it exists.
      editor_(services.system, [this](const std::string& word) { router_.EditorAction(word); }),
      systemSetup_(application_, editor_, placement_),
      router_(placement_, systemSetup_) {
  // The main window's Setup entry opens the system setup with no extra actions.
  application_.OpenSystemSetup = [this] { systemSetup_.OpenSystemSetup({}); };
}

}  // namespace app
