/*
 * Joins the folder and three fixed file names as text; nothing is checked on disk, and an empty
 * folder becomes "/".
 */
#include "app/app_paths.h"

namespace app {

AppPaths AppPaths::ForFolder(const std::string& folder) {
  AppPaths paths;
  paths.AppDir = folder;
  if (paths.AppDir.empty() || paths.AppDir.back() != '/') paths.AppDir += '/';
  paths.UiFilePath = paths.AppDir + "KDZui.dat";
  paths.SystemFilePath = paths.AppDir + "SD.dat";
  paths.SetsFilePath = paths.AppDir + "DS.dat";
  return paths;
}

}  // namespace app
