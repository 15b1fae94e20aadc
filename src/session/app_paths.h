#pragma once
// Where the settings files live, and their paths, fixed at start-up.
//
// A copy in a folder of its own keeps its files beside itself (portable); a copy installed in a
// system folder keeps them in the user's configuration folder. The choice is one function of the
// program's folder and the environment so that every program of the project decides alike.

#include <array>
#include <string>
#include <vector>

namespace session {

// The names of every file the program may keep, in the settings folder.
inline constexpr std::array<const char*, 4> kSettingsFileNames = {"SD.dat", "KDZui.dat", "DS.dat",
                                                                  "EX.dat"};

// The environment variable that forces the settings folder.
inline constexpr const char* kConfigDirVariable = "PELLOW_CONFIG_DIR";

enum class SettingsPlace {
  Portable,   // the program's own folder
  Installed,  // $XDG_CONFIG_HOME/pellow, else ~/.config/pellow
  Forced,     // the folder PELLOW_CONFIG_DIR names
};

// The folder of the running program's file, wherever it was started from (the working folder
// when the system does not tell).
std::string ProgramFileFolder();

// What the choice depends on.
struct SettingsSearch {
  std::string programFolder;                   // the folder that holds the program file
  std::vector<std::string> installBinFolders;  // where an install puts the program
  std::string forcedFolder;                    // PELLOW_CONFIG_DIR; empty when unset
  std::string xdgConfigHome;                   // XDG_CONFIG_HOME; empty when unset
  std::string home;                            // the user's home folder

  // The search of this process: its environment, the home folder of its user when HOME is unset,
  // and the install folders this build was configured with.
  static SettingsSearch FromProcess(const std::string& programFolder);
};

struct SettingsFolder {
  std::string folder;  // absolute unless programFolder was not
  SettingsPlace place;
};

// Forced when a folder is forced. Otherwise portable when the program's folder already holds
// any of the settings files, or when it is writable and is not an install folder (root may write
// /usr/bin, so writability alone does not decide). Installed otherwise; a relative
// XDG_CONFIG_HOME is ignored, as the base directory rules ask.
SettingsFolder ChooseSettingsFolder(const SettingsSearch& search);

struct AppPaths {
  std::string AppDir;          // the settings folder, ending in one "/"
  std::string UiFilePath;      // window placement
  std::string SystemFilePath;  // UDP settings
  std::string SetsFilePath;    // labelled sets
  std::string ExtraFilePath;   // the settings of the features added later (EX.dat)

  // From the folder that holds the settings files; a folder without a trailing "/" gets one, the
  // root "/" keeps its single one.
  static AppPaths ForFolder(const std::string& folder);
};

// Makes the settings folder, and any missing folder above it, readable only by the user; an
// installed copy's folder is made on its first save, not at start-up. False when it is still
// missing afterwards.
bool MakeSettingsFolder(const AppPaths& paths);

}  // namespace session
