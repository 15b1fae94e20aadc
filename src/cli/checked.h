#pragma once
// A value read from the command line, or the one-line reason it could not be: the tree's one
// result type.

#include "platform/result/result.h"

namespace cli {

template <class T>
using Checked = result::Result<T>;

}  // namespace cli
