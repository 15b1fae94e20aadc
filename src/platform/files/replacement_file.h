#pragma once
// The one atomic replace of the tree: a file written beside its target and renamed over it only
// once it is whole and on the disk, so a failure (a full disk, a read-only folder) leaves the old
// file as it was and nothing of the new one. Every settings file, a saved log and the link
// test's results are written so.
//
// The target is what SaveTarget gives (save_rule.h): a symbolic link is followed only in a folder
// others may not write, and the rename's target is looked at again (lstat) just before it. A file
// marked read-only is not replaced; an existing file keeps its permissions. New files that saves
// killed before their rename left beside the target are cleared away first (they may be what
// fills the disk).
//
// A failure carries errno's value of the step that failed (the first write that failed, not a
// later one), with kRefused and its reason for a planted link, or a read-only file (EACCES).

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result/result.h"

namespace files {

class ReplacementFile {
 public:
  static result::Result<std::unique_ptr<ReplacementFile>> Create(const std::string& path);
  ~ReplacementFile();  // removes the new file unless it was committed
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The new file, open for writing. Commit closes it.
  std::FILE* Stream() const { return stream_; }

  // Flushes the stream, syncs the file and renames it over the target. Fails when any step or an
  // earlier write failed; the target is then untouched.
  result::Result<> Commit();

 private:
  struct Sink {
    int fd = -1;
    int error = 0;  // errno's value of the first write that failed
  };
  ReplacementFile(std::string target, std::string temporary, int fd);
  static ssize_t WriteToSink(void* cookie, const char* bytes, std::size_t size);

  std::string target_;
  std::string temporary_;
  Sink sink_;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
};

// Replaces the file at path with content, as ReplacementFile does.
result::Result<> ReplaceFile(const std::string& path, std::string_view content);

}  // namespace files
