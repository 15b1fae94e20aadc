/*
 * Finds the folder the settings files live in and builds their paths. FromProcess gathers the
 * program folder, the environment and the home folder into a SettingsSearch, and
 * ChooseSettingsFolder decides from that record and from what it finds on disk. AppPaths turns the
 * chosen folder into file paths without touching the disk; folders are created only by
 * MakeSettingsFolder.
 */
#include "session/app_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "build_info.h"

namespace session {
namespace {

// An unset variable and an empty one both come back as empty, so callers treat them alike.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// HOME wins over the user database, which is asked only when HOME is unset or empty. The result is
// empty when neither gives a folder.
std::string HomeFolder() {
  std::string home = Environment("HOME");
  if (!home.empty()) return home;
  const passwd* user = getpwuid(getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

// The last character is always kept, so "/" stays the root while "/a//" becomes "/a".
std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string Joined(const std::string& folder, const std::string& name) {
  const std::string base = WithoutTrailingSlashes(folder);
  return base == "/" ? "/" + name : base + "/" + name;
}

// The folder with every link and "." or ".." resolved; as given when it does not exist.
std::string Resolved(const std::string& folder) {
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) != nullptr) return resolved;
  return WithoutTrailingSlashes(folder);
}

// Uses lstat, so a symbolic link with one of these names counts even when its target is missing.
bool HoldsSettingsFile(const std::string& folder) {
  for (const char* name : kSettingsFileNames) {
    struct stat entry {};
    if (lstat((folder + "/" + name).c_str(), &entry) == 0) return true;
  }
  return false;
}

bool IsInstallFolder(const std::string& folder, const std::vector<std::string>& installFolders) {
  // Both sides are resolved before comparing, so an install folder reached through a link is still
  // recognised.
  const std::string resolved = Resolved(folder);
  for (const std::string& install : installFolders) {
    if (!install.empty() && Resolved(install) == resolved) return true;
  }
  return false;
}

// Works from the top down by recursion: for "/a/b/c" it first makes sure of "/a/b", and a path
// with no slash beyond the leading one ends the descent. An existing entry that is not a folder
// gives false.
bool MakeFolder(const std::string& folder) {
  struct stat entry {};
  if (stat(folder.c_str(), &entry) == 0) return S_ISDIR(entry.st_mode);
  const size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolder(folder.substr(0, slash))) return false;
  // EEXIST counts as success, since another process may have made the folder after the stat above.
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string ProgramFileFolder() {
  // The system calls themselves rather than std::filesystem, whose part of the C++ library start-up
  // would map for this alone (see cmake/StartupOrder.cmake on what start-up touches).
  std::string file(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", file.data(), file.size());
  // readlink adds no terminator and cuts a long path silently, so a completely filled buffer is
  // taken as possibly cut and the working folder is used instead.
  if (length <= 0 || static_cast<size_t>(length) >= file.size()) {
    std::string folder(PATH_MAX, '\0');
    return getcwd(folder.data(), folder.size()) != nullptr ? folder.c_str() : std::string();
  }
  file.resize(static_cast<size_t>(length));
  const size_t slash = file.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

SettingsSearch SettingsSearch::FromProcess(const std::string& programFolder) {
  SettingsSearch search;
  search.programFolder = programFolder;
  search.installBinFolders.assign(build_info::kInstallBinFolders.begin(),
                                  build_info::kInstallBinFolders.end());
  search.forcedFolder = Environment(kConfigDirVariable);
  search.xdgConfigHome = Environment("XDG_CONFIG_HOME");
  search.home = HomeFolder();
  return search;
}

SettingsFolder ChooseSettingsFolder(const SettingsSearch& search) {
  if (!search.forcedFolder.empty()) {
    return {WithoutTrailingSlashes(search.forcedFolder), SettingsPlace::Forced};
  }
  const std::string& program = search.programFolder;
  // Settings files already present decide first, so a copy that has them stays portable even in an
  // install folder or one it cannot write.
  if (HoldsSettingsFile(program) ||
      (access(program.c_str(), W_OK) == 0 && !IsInstallFolder(program, search.installBinFolders))) {
    return {program, SettingsPlace::Portable};
  }
  if (!search.xdgConfigHome.empty() && search.xdgConfigHome.front() == '/') {
    return {Joined(search.xdgConfigHome, "pellow"), SettingsPlace::Installed};
  }
  // Without a home folder there is no user's place either; the program's folder is all there is.
  if (search.home.empty()) return {program, SettingsPlace::Portable};
  return {Joined(Joined(search.home, ".config"), "pellow"), SettingsPlace::Installed};
}

AppPaths AppPaths::ForFolder(const std::string& folder) {
  AppPaths paths;
  paths.AppDir = folder;
  // Adds a slash only where none is there, so "/a" and "/a/" give the same paths.
  if (paths.AppDir.empty() || paths.AppDir.back() != '/') paths.AppDir += '/';
  paths.UiFilePath = paths.AppDir + "KDZui.dat";
  paths.SystemFilePath = paths.AppDir + "SD.dat";
  paths.SetsFilePath = paths.AppDir + "DS.dat";
  paths.ExtraFilePath = paths.AppDir + "EX.dat";
  return paths;
}

bool MakeSettingsFolder(const AppPaths& paths) {
  return MakeFolder(WithoutTrailingSlashes(paths.AppDir));
}

}  // namespace session
