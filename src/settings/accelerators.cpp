/*
 * Copies a caption without its ampersands, so "&Edit" reaches the picker's commands as "Edit".
 */
#include "settings/accelerators.h"

namespace settings {

std::string StripAccelerators(std::string_view caption) {
  std::string word;
  word.reserve(caption.size());
  for (const char ch : caption) {
    if (ch != '&') word += ch;
  }
  return word;
}

}  // namespace settings
