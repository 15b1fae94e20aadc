#pragma once
// Parts of the program that load when a feature first needs them, not at start-up: each part is
// a small shared object of Pellow's own that links one heavier library (the plot's Qt Charts, the
// capture files' libpcap), so that a window or command that never uses the feature never maps
// the library. The part is looked for in the program's own folder (a build's bin/, a portable
// copy) and then in the package's library folder beside the install's bin/.
//
// Using a part: describe it once (PartSpec), ask the process's loader for its entry table and
// keep the pointer; a part once loaded stays loaded, and a failed load is not retried:
//
//   const auto* plot = parts::ProgramParts().Load<PlotPartEntry>(kPlotPart, failure);
//   if (plot == nullptr) ...show `failure` where the plot would be...
//
// A part exports one C function, `pellow_part_entry`, which takes the version of the entry table
// the program was built with and returns that table, or null for another version.

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace parts {

struct PartSpec {
  std::string_view file;     // the part's file name, e.g. "pellow-plot.so"
  std::string_view feature;  // what needs it, as a sentence begins: "The plot"
  std::string_view library;  // the library it brings, as the operator knows it: "libQt6Charts"
  std::string_view soname;   // that library's file: "libQt6Charts.so.6"
  std::string_view package;  // the Debian package that has it: "libqt6charts6"
  int version;               // the version of the entry table
};

// The exported function's name and type.
inline constexpr const char* kEntryName = "pellow_part_entry";
using EntryFunction = const void* (*)(int version);

class PartLoader {
 public:
  // Looks for parts in these folders, in order.
  explicit PartLoader(std::vector<std::string> folders);
  PartLoader(const PartLoader&) = delete;
  PartLoader& operator=(const PartLoader&) = delete;

  // The part's entry table; null when it cannot be loaded, with the operator's text in failure:
  // "<feature> needs <library> (package <package>), which is not installed." when the library is
  // missing, else what is wrong with the part itself. Safe from any thread.
  const void* Load(const PartSpec& part, std::string& failure);
  template <class Entry>
  const Entry* Load(const PartSpec& part, std::string& failure) {
    return static_cast<const Entry*>(Load(part, failure));
  }

  const std::vector<std::string>& Folders() const { return folders_; }

 private:
  struct Outcome {
    const void* entry = nullptr;
    std::string failure;
  };
  Outcome LoadOnce(const PartSpec& part) const;

  std::vector<std::string> folders_;
  std::mutex mutex_;
  std::unordered_map<std::string, Outcome> loaded_;  // by file name
};

// The folders a program looks in: the folder of its own executable, then the package's library
// folder as it lies from an installed program's bin/ (../lib/<multiarch>/pellow).
std::vector<std::string> ProgramPartFolders();

// The loader of this process. A library once loaded is the process's for its whole life, so every
// user of a part (a window, a command, a save) goes through this one loader.
PartLoader& ProgramParts();

}  // namespace parts
