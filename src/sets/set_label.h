#pragma once
// The one form in which set labels are compared, and in which a label typed by the operator is
// stored: capitals, without the blanks around it.

#include <string>
#include <string_view>

namespace sets {

// The part of a label that counts: the text up to its first CR (a line of the sets file cannot
// hold one), without leading and trailing blanks. Tabs and other characters stay.
std::string_view UnpaddedLabel(std::string_view label);

// UnpaddedLabel in capitals (the ANSI code page's): "  abc " and "abc\rdef" both give "ABC".
// Empty when the text is empty or only blanks, which is how the prompts tell a blank answer.
std::string LabelKey(std::string_view label);

}  // namespace sets
