#pragma once
// The access key of a caption: the letter after a lone "&", upper-cased ("&&" shows one "&").

#include <cctype>
#include <string_view>

namespace forms {

inline char AcceleratorOf(std::string_view caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::toupper(static_cast<unsigned char>(caption[i + 1])));
  }
  return 0;
}

}  // namespace forms
