#pragma once
// A file written beside its target and renamed over it only once it is whole and on the disk, so
// a failure (a full disk, a read-only folder) leaves the old file as it was and nothing of the new
// one. A symbolic link is followed; a file marked read-only is not replaced; an existing file
// keeps its permissions.

#include <cstdio>
#include <memory>
#include <string>

namespace capture {

class ReplacementFile {
 public:
  // Nothing, with errno's value in error, when no file can be made beside the target.
  static std::unique_ptr<ReplacementFile> Create(const std::string& path, int& error);
  ~ReplacementFile();  // removes the new file unless it was committed
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The new file, open for writing. Commit closes it.
  std::FILE* Stream() const { return stream_; }

  // Flushes the stream, syncs the file and renames it over the target. False, with errno's value
  // in error, when any step or an earlier write failed; the target is then untouched.
  bool Commit(int& error);

 private:
  ReplacementFile(std::string target, std::string temporary, std::FILE* stream);

  std::string target_;
  std::string temporary_;
  std::FILE* stream_;
  bool committed_ = false;
};

}  // namespace capture
