#include "settings/settings_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "settings/number_text.h"
#include "settings/temporary_files.h"

namespace settings {
namespace {

// The file the path names: a symbolic link is followed so that it keeps pointing at the settings.
std::string ResolvedTarget(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& content) {
  size_t written = 0;
  while (written < content.size()) {
    const ssize_t count = write(fd, content.data() + written, content.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<size_t>(count);
  }
  return true;
}

// A new file beside the target that no one else uses: the target's name, the process id and a
// counter, created exclusively.
int CreateTemporary(const std::string& target, std::string& temporaryPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = TemporaryName(target, getpid(), attempt);
    const int fd = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Makes the rename itself durable; a folder that cannot be synced does not undo the save.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// A file marked read-only is protected from being overwritten, like a file that cannot be opened
// for writing; the rename alone would replace it. Without write bits it counts as read-only even
// for a user whom the system lets write anyway.
bool ReadOnlyFile(const std::string& target) {
  struct stat existing {};
  if (stat(target.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return false;
  return (existing.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0;
}

bool ReplaceFile(const std::string& target, const std::string& content) {
  // What earlier saves killed halfway left behind goes first: it may be what fills the disk.
  RemoveStaleTemporaries(target);
  if (ReadOnlyFile(target)) return false;
  std::string temporaryPath;
  const int fd = CreateTemporary(target, temporaryPath);
  if (fd < 0) return false;
  struct stat existing {};
  bool ok = WriteAll(fd, content);
  if (ok && stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    ok = fchmod(fd, existing.st_mode & 07777) == 0;
  }
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(temporaryPath.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temporaryPath.c_str());
    return false;
  }
  SyncFolder(FolderOf(target));
  return true;
}

}  // namespace

void SettingsFileWriter::WriteItems(std::initializer_list<std::string_view> items) {
  for (const std::string_view item : items) content_.append(item);
}

void SettingsFileWriter::EndLine(std::string_view numberText) {
  content_.append(numberText);
  if (!numberText.empty()) content_ += ' ';
  content_ += "\r\n";
}

void SettingsFileWriter::WriteSettingsLine(std::initializer_list<std::string_view> items) {
  WriteItems(items);
  EndLine({});
}

void SettingsFileWriter::WriteSettingsLine(std::initializer_list<std::string_view> items,
                                           int16_t number) {
  WriteItems(items);
  EndLine(NumberText(number));
}

void SettingsFileWriter::WriteSettingsLine(std::initializer_list<std::string_view> items,
                                           int32_t number) {
  WriteItems(items);
  EndLine(NumberText(number));
}

void SettingsFileWriter::WriteSettingsLine(std::initializer_list<std::string_view> items,
                                           float number, const text::RegionalSettings& regional) {
  WriteItems(items);
  std::string digits = NumberText(number);
  const size_t point = digits.find('.');
  if (point != std::string::npos) digits.replace(point, 1, regional.decimalSeparator);
  EndLine(digits);
}

FileResult SettingsFileWriter::Commit(const std::string& path) const {
  if (ReplaceFile(ResolvedTarget(path), content_)) return {};
  return CouldNotSave(path);
}

}  // namespace settings
