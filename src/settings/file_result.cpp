/*
 * Turns a path into the two failure messages and gives results a printable form; the stored text
 * alone marks a failure.
 */
#include "settings/file_result.h"

#include <ostream>

namespace settings {

FileResult FileResult::CouldNotOpen(const std::string& path) {
  return FileResult("Could Not Open " + path + ".");
}

FileResult FileResult::CouldNotSave(const std::string& path) {
  return FileResult("Could Not Save " + path + ".");
}

const std::string& FileResult::FailureText() const {
  // Static because a reference is returned, which must outlive the call.
  static const std::string kNone;
  return failure_ ? *failure_ : kNone;
}

std::ostream& operator<<(std::ostream& out, const FileResult& result) {
  if (result.Succeeded()) return out << "success";
  return out << '"' << result.FailureText() << '"';
}

}  // namespace settings
