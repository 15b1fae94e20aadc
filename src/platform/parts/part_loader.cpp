/*
 * Loads optional shared objects on demand and hands out their entry tables. Load keeps one outcome
 * per part file name, success or failure, under a mutex; LoadOnce does the work behind it:
 * library, part file, permissions, then the version handshake. Each failing step yields a sentence
 * for the operator instead of a table.
 */
#include "platform/parts/part_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace parts {

namespace {

std::string Text(std::string_view v) { return std::string(v); }

std::string FolderOf(const std::string& path) {
  // "/usr/bin/tool" gives "/usr/bin", "/tool" gives "/", and a bare name gives ".".
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// Code is only taken from a file and folder that nobody but their owner (this user or root) may
// change: a part planted by another user would run as this one.
bool OthersMayChange(const struct stat& info) {
  // Mode 0775 fails whoever owns the file, since its group write bit is set; 0755 passes for root
  // or the effective user.
  const bool trustedOwner = info.st_uid == 0 || info.st_uid == geteuid();
  return !trustedOwner || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

PartLoader::PartLoader(std::vector<std::string> folders) : folders_(std::move(folders)) {}

const void* PartLoader::Load(const PartSpec& part, std::string& failure) {
  const std::lock_guard<std::mutex> lock(mutex_);
  auto found = loaded_.find(Text(part.file));
  // The lock is held through the load, so two threads asking for the same part cannot both load
  // it. A failure is stored too, and later calls get the same text.
  if (found == loaded_.end()) found = loaded_.emplace(Text(part.file), LoadOnce(part)).first;
  failure = found->second.failure;
  return found->second.entry;
}

PartLoader::Outcome PartLoader::LoadOnce(const PartSpec& part) const {
  const std::string feature = Text(part.feature);
  // The library first: it is what an operator can install, and what a part fails on most.
  if (dlopen(Text(part.soname).c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
    return {nullptr, feature + " needs " + Text(part.library) + " (package " + Text(part.package) +
                         "), which is not installed."};
  }
  std::string path;
  for (const std::string& folder : folders_) {
    const std::string candidate = folder + "/" + Text(part.file);
    struct stat info {};
    if (stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    struct stat folderInfo {};
    // The first regular file found settles the search: if it fails this test the load ends here,
    // without trying later folders.
    if (OthersMayChange(info) ||
        (stat(folder.c_str(), &folderInfo) == 0 && OthersMayChange(folderInfo))) {
      return {nullptr, feature + " needs " + candidate +
                           ", which other users may change, so it is not loaded."};
    }
    path = candidate;
    break;
  }
  if (path.empty()) {
    std::string where;
    for (const std::string& folder : folders_) where += (where.empty() ? "" : " or ") + folder;
    return {nullptr, feature + " needs " + Text(part.file) + ", which is not in " +
                         (where.empty() ? std::string("the program's folder") : where) + "."};
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return {nullptr, feature + " needs " + path + ", which cannot be loaded: " +
                         (why != nullptr ? why : "unknown reason") + "."};
  }
  // A missing symbol and a refused version both leave the table null and give the same message.
  auto entry = reinterpret_cast<EntryFunction>(dlsym(handle, kEntryName));
  const void* table = entry != nullptr ? entry(part.version) : nullptr;
  if (table == nullptr) {
    dlclose(handle);
    return {nullptr,
            feature + " needs " + path + ", which is of another version than the program."};
  }
  return {table, {}};  // the handle stays open for the life of the process
}

std::vector<std::string> ProgramPartFolders() {
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  const std::string own = FolderOf(std::string(buffer, static_cast<std::size_t>(length)));
  return {own, own + "/" + PELLOW_PARTS_FROM_BIN};
}

PartLoader& ProgramParts() {
  // A function-local static is built once, on first use, even when several threads arrive
  // together.
  static PartLoader loader(ProgramPartFolders());
  return loader;
}

}  // namespace parts
