#pragma once
// What a save of the log came to: done, or failed with the text the operator is shown and the
// system's reason. A failed save has changed nothing: the log is as it was, and so is any file
// that was at the path.

#include <string>
#include <utility>

namespace capture {

class [[nodiscard]] WriteResult {
 public:
  static WriteResult Done() { return WriteResult({}, 0); }
  // text: "Could Not Save <path>."; systemError: the errno value of the step that failed.
  static WriteResult Failed(std::string text, int systemError) {
    return WriteResult(std::move(text), systemError);
  }

  bool Ok() const { return text_.empty(); }
  explicit operator bool() const { return Ok(); }
  // Empty when done.
  const std::string& Text() const { return text_; }
  int SystemError() const { return systemError_; }

 private:
  WriteResult(std::string text, int systemError)
      : text_(std::move(text)), systemError_(systemError) {}

  std::string text_;
  int systemError_;
};

}  // namespace capture
