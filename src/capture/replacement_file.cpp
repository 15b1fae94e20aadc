/*
 * Saves a file by writing a temporary one in the target's folder and renaming it into place.
 * Create picks the target and opens the temporary file, the caller writes to Stream, and Commit
 * finishes the save. A ReplacementFile destroyed without a successful Commit deletes its temporary
 * file. Commit closes the stream even when it fails, so it can be called only once.
 */
#include "capture/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace capture {
namespace {

// Renaming over a symbolic link would replace the link itself, so the real file is looked up
// first. A file that does not exist yet keeps the path as given.
std::string ResolvedTarget(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Without write bits a file counts as read-only even for a user whom the system lets write.
bool ReadOnlyFile(const std::string& target) {
  struct stat existing {};
  if (stat(target.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return false;
  return (existing.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0;
}

}  // namespace

ReplacementFile::ReplacementFile(std::string target, std::string temporary, std::FILE* stream)
    : target_(std::move(target)), temporary_(std::move(temporary)), stream_(stream) {}

std::unique_ptr<ReplacementFile> ReplacementFile::Create(const std::string& path, int& error) {
  const std::string target = ResolvedTarget(path);
  if (ReadOnlyFile(target)) {
    error = EACCES;
    return nullptr;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary =
        target + ".new" + std::to_string(getpid()) + "_" + std::to_string(attempt);
    // O_EXCL makes the open fail on a name already in use, so no other file is overwritten; the
    // next attempt number is tried instead.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
      error = errno;
      close(fd);
      unlink(temporary.c_str());
      return nullptr;
    }
    return std::unique_ptr<ReplacementFile>(
        new ReplacementFile(target, std::move(temporary), stream));
  }
  error = errno;
  return nullptr;
}

ReplacementFile::~ReplacementFile() {
  if (committed_) return;
  if (stream_ != nullptr) std::fclose(stream_);
  unlink(temporary_.c_str());
}

bool ReplacementFile::Commit(int& error) {
  // Cleared so that an earlier write error, which ferror remembers without its cause, is reported
  // as EIO and not as some stale value.
  errno = 0;
  const int fd = fileno(stream_);
  bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  struct stat existing {};
  if (ok && stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    ok = fchmod(fd, existing.st_mode & 07777) == 0;
  }
  // The contents must reach the disk before the rename, or a crash could leave the target's name
  // on an incomplete file.
  ok = ok && fsync(fd) == 0;
  if (!ok) error = errno != 0 ? errno : EIO;
  const bool closed = std::fclose(stream_) == 0;
  // fclose ends the stream even when it fails; the null keeps the destructor from closing it
  // again.
  stream_ = nullptr;
  if (ok && !closed) {
    error = errno;
    ok = false;
  }
  if (ok && rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = errno;
    ok = false;
  }
  if (!ok) return false;
  committed_ = true;
  // Makes the rename itself durable; a folder that cannot be synced does not undo the save.
  const int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

}  // namespace capture
