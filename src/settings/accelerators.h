#pragma once
// Menu captions mark their access key with "&"; the action word of a caption is the caption
// without them.

#include <string>
#include <string_view>

namespace settings {

// Every "&" removed, wherever it stands: "&Save" gives "Save", "A&&B" gives "AB".
std::string StripAccelerators(std::string_view caption);

}  // namespace settings
