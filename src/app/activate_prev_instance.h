#pragma once
// The single-instance guard: another top-level window with the program's exact title is taken
// for a running copy and brought forward.

#include <string>

#include "platform/desktop/desktop.h"

namespace app {

// Walks the top-level windows from `window` down the Z order. The first whose title equals name
// exactly (case-sensitive, whole text; a window without a title never matches) is restored if
// minimised, raised to the top, activated, and then left non-topmost; window then holds it and
// the result is true. Otherwise window ends as 0 and the result is false.
bool ActivatePrevInstance(desktop::Desktop& desk, const std::string& name, desktop::HWND& window);

}  // namespace app
