#include "platform/files/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <optional>
#include <string_view>

namespace files {
namespace {

constexpr std::string_view kMarker = ".new";

// Digits as std::to_string writes a number that is not negative: no sign, no leading zero.
bool PlainDigits(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The process id in a name TemporaryName gives for the file called base, else nothing.
std::optional<pid_t> WriterOf(std::string_view name, std::string_view base) {
  if (name.size() <= base.size() + kMarker.size() || name.substr(0, base.size()) != base ||
      name.substr(base.size(), kMarker.size()) != kMarker) {
    return std::nullopt;
  }
  const std::string_view rest = name.substr(base.size() + kMarker.size());
  const size_t underscore = rest.find('_');
  if (underscore == std::string_view::npos) return std::nullopt;
  const std::string_view pid = rest.substr(0, underscore);
  if (!PlainDigits(pid) || !PlainDigits(rest.substr(underscore + 1))) return std::nullopt;
  pid_t value = 0;
  const auto [end, error] = std::from_chars(pid.data(), pid.data() + pid.size(), value);
  if (error != std::errc() || end != pid.data() + pid.size() || value <= 0) return std::nullopt;
  return value;
}

// The name the system gives the process, or nothing when it cannot be read.
std::optional<std::string> ProcessName(const std::string& which) {
  std::ifstream file("/proc/" + which + "/comm");
  std::string name;
  if (!file || !std::getline(file, name)) return std::nullopt;
  return name;
}

bool WriterGone(pid_t pid) {
  // A process that exists but is not ours to signal is still a process.
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  const std::optional<std::string> theirs = ProcessName(std::to_string(pid));
  const std::optional<std::string> ours = ProcessName("self");
  return theirs && ours && *theirs != *ours;
}

}  // namespace

std::string TemporaryName(const std::string& target, pid_t pid, int attempt) {
  return target + std::string(kMarker) + std::to_string(pid) + "_" + std::to_string(attempt);
}

void RemoveStaleTemporaries(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  const int folderFd = dirfd(listing);
  while (const dirent* entry = readdir(listing)) {
    const std::optional<pid_t> writer = WriterOf(entry->d_name, base);
    if (!writer) continue;
    struct stat info {};
    // Only this user's own files: in a folder others may write, another user's file of the
    // same name is theirs to keep.
    if (fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_uid != geteuid() || !WriterGone(*writer)) {
      continue;
    }
    // Removing entries while listing the folder is allowed; at worst a name is seen twice.
    unlinkat(folderFd, entry->d_name, 0);
  }
  closedir(listing);
}

}  // namespace files
