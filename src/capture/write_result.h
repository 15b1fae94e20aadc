#pragma once
// What a save of the log came to: done, or failed with the text the operator is shown and the
// system's reason; the tree's one result type. A failed save has changed nothing: the log is as
// it was, and so is any file that was at the path.

#include "platform/result/result.h"

namespace capture {

using WriteResult = result::Result<>;

}  // namespace capture
