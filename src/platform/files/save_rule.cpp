#include "platform/files/save_rule.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace files {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool OthersMayWrite(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return true;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return true;
  return info.st_uid != geteuid() && info.st_uid != 0;
}

result::Result<std::string> SaveTarget(const std::string& path) {
  std::string current = path;
  // As the kernel's own limit on links followed in one lookup.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    const std::string folder = FolderOf(current);
    if (OthersMayWrite(folder)) {
      return result::Result<std::string>::Fail(kPlantedLinkReason, ELOOP,
                                               result::FailureKind::kRefused);
    }
    char target[PATH_MAX];
    const ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
    if (length < 0) return current;
    target[length] = '\0';
    current = target[0] == '/' ? std::string(target) : folder + "/" + target;
  }
  return result::Result<std::string>::Fail(kPlantedLinkReason, ELOOP,
                                           result::FailureKind::kRefused);
}

std::string FailureReason(const result::Failure& failure) {
  if (!failure.text.empty()) return failure.text;
  return std::strerror(failure.systemError != 0 ? failure.systemError : EIO);
}

}  // namespace files
