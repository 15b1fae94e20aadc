#include "platform/files/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/save_rule.h"
#include "platform/files/temporary_files.h"

namespace files {
namespace {

using result::Failure;
using result::FailureKind;

Failure SaveFailure(int error) { return Failure{FailureKind::kSave, {}, error != 0 ? error : EIO}; }

// A file marked read-only is protected from being overwritten, like a file that cannot be opened
// for writing; the rename alone would replace it. Without write bits it counts as read-only even
// for a user whom the system lets write anyway. 0 when it may be replaced, else errno's value
// (EROFS on a read-only file system, as the system says).
int ReadOnlyError(const std::string& target) {
  struct stat existing {};
  if (lstat(target.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return 0;
  if ((existing.st_mode & 0222) == 0) return EACCES;
  return access(target.c_str(), W_OK) != 0 ? errno : 0;
}

// Makes the rename itself durable; a folder that cannot be synced does not undo the save.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

ReplacementFile::ReplacementFile(std::string target, std::string temporary, int fd)
    : target_(std::move(target)), temporary_(std::move(temporary)) {
  sink_.fd = fd;
}

ssize_t ReplacementFile::WriteToSink(void* cookie, const char* bytes, std::size_t size) {
  Sink& sink = *static_cast<Sink*>(cookie);
  std::size_t written = 0;
  while (written < size) {
    const ssize_t count = write(sink.fd, bytes + written, size - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      if (sink.error == 0) sink.error = count < 0 ? errno : EIO;
      return written > 0 ? static_cast<ssize_t>(written) : -1;
    }
    written += static_cast<std::size_t>(count);
  }
  return static_cast<ssize_t>(written);
}

result::Result<std::unique_ptr<ReplacementFile>> ReplacementFile::Create(const std::string& path) {
  const result::Result<std::string> resolved = SaveTarget(path);
  if (!resolved) return resolved.Error();
  const std::string& target = *resolved;
  RemoveStaleTemporaries(target);
  if (const int error = ReadOnlyError(target); error != 0) {
    return Failure{error == EACCES ? FailureKind::kRefused : FailureKind::kSave, {}, error};
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = TemporaryName(target, getpid(), attempt);
    // O_EXCL never follows a link; O_NOFOLLOW says so twice.
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return SaveFailure(errno);
    std::unique_ptr<ReplacementFile> file(new ReplacementFile(target, std::move(temporary), fd));
    const cookie_io_functions_t functions{nullptr, &ReplacementFile::WriteToSink, nullptr, nullptr};
    file->stream_ = fopencookie(&file->sink_, "wb", functions);
    if (file->stream_ == nullptr) return SaveFailure(errno);
    return file;
  }
  return SaveFailure(EEXIST);
}

ReplacementFile::~ReplacementFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (sink_.fd >= 0) close(sink_.fd);
  if (!committed_) unlink(temporary_.c_str());
}

result::Result<> ReplacementFile::Commit() {
  const bool flushed = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  std::fclose(stream_);
  stream_ = nullptr;
  if (!flushed || sink_.error != 0) return SaveFailure(sink_.error);
  struct stat existing {};
  if (lstat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      fchmod(sink_.fd, existing.st_mode & 07777) != 0) {
    return SaveFailure(errno);
  }
  if (fsync(sink_.fd) != 0) return SaveFailure(errno);
  const int fd = sink_.fd;
  sink_.fd = -1;
  if (close(fd) != 0) return SaveFailure(errno);
  // The target may have been swapped for a link since Create: never rename over a planted one.
  if (lstat(target_.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode) &&
      OthersMayWrite(FolderOf(target_))) {
    return Failure{FailureKind::kRefused, kPlantedLinkReason, ELOOP};
  }
  if (rename(temporary_.c_str(), target_.c_str()) != 0) return SaveFailure(errno);
  committed_ = true;
  SyncFolder(FolderOf(target_));
  return {};
}

result::Result<> ReplaceFile(const std::string& path, std::string_view content) {
  auto file = ReplacementFile::Create(path);
  if (!file) return file.Error();
  std::fwrite(content.data(), 1, content.size(), (*file)->Stream());
  return (*file)->Commit();
}

}  // namespace files
