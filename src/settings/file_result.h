#pragma once
// Whether a settings file could be read or written and, when it could not, what the operator is
// told. A result must be looked at: a caller that lets a failure go says so with a cast to void.

#include <iosfwd>
#include <optional>
#include <string>

namespace settings {

class [[nodiscard]] FileResult {
 public:
  // Success.
  FileResult() = default;

  // "Could Not Open " + path + "." and "Could Not Save " + path + ".".
  static FileResult CouldNotOpen(const std::string& path);
  static FileResult CouldNotSave(const std::string& path);

  bool Succeeded() const { return !failure_.has_value(); }
  // The text for the operator; the empty text for a success.
  const std::string& FailureText() const;

  bool operator==(const FileResult&) const = default;

 private:
  explicit FileResult(std::string failure) : failure_(std::move(failure)) {}

  std::optional<std::string> failure_;
};

// "success", or the failure's text in quotes.
std::ostream& operator<<(std::ostream& out, const FileResult& result);

}  // namespace settings
