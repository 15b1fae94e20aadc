#pragma once
// Whether a settings file could be read or written and, when it could not, what the operator is
// told: the tree's one result type (result::Result) with the settings files' own texts.

#include <string>

#include "platform/result/result.h"

namespace settings {

using FileResult = result::Result<>;

// "Could Not Open " + path + "." and "Could Not Save " + path + "."; systemError: the errno value
// of the step that failed, when known (the texts stay as they are whatever it was).
FileResult CouldNotOpen(const std::string& path, int systemError = 0);
FileResult CouldNotSave(const std::string& path, int systemError = 0);

}  // namespace settings
