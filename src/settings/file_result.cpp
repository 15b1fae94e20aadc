#include "settings/file_result.h"

namespace settings {

FileResult CouldNotOpen(const std::string& path, int systemError) {
  return FileResult::Fail("Could Not Open " + path + ".", systemError, result::FailureKind::kOpen);
}

FileResult CouldNotSave(const std::string& path, int systemError) {
  return FileResult::Fail("Could Not Save " + path + ".", systemError, result::FailureKind::kSave);
}

}  // namespace settings
