#pragma once
// The program folder and the paths of the three settings files, fixed at start-up.

#include <string>

namespace app {

struct AppPaths {
  std::string AppDir;          // the program's folder, ending in one "/"
  std::string UiFilePath;      // window placement
  std::string SystemFilePath;  // UDP settings
  std::string SetsFilePath;    // labelled sets

  // From the folder that holds the program file; a folder without a trailing "/" gets one, the
  // root "/" keeps its single one.
  static AppPaths ForFolder(const std::string& folder);
};

}  // namespace app
