#pragma once
// Names for the rows of a parameterised test, for tables whose rows carry no name of their own:
// the row's position, then what the row prints as (its PrintTo), a sign read as "minus" or "plus"
// and every other run of characters a test name cannot hold turned into one '_'. The position
// keeps rows that print alike apart; the printed part says which row it is. The same table gives
// the same names on every run; a row that prints as nothing is "empty".

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace testing_support {

inline constexpr size_t kMaxPrintedNameLength = 40;

inline std::string PrintedNamePart(const std::string& printed) {
  auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  std::string part;
  for (size_t i = 0; i < printed.size() && part.size() < kMaxPrintedNameLength; ++i) {
    const char c = printed[i];
    const bool numberFollows =
        i + 1 < printed.size() && (printed[i + 1] == '.' || alnum(printed[i + 1]));
    const bool sign = (c == '-' || c == '+') && (i == 0 || !alnum(printed[i - 1])) && numberFollows;
    if (alnum(c)) {
      part.push_back(c);
    } else if (sign) {
      if (!part.empty() && part.back() != '_') part.push_back('_');
      part += c == '-' ? "minus" : "plus";
    } else if (!part.empty() && part.back() != '_') {
      part.push_back('_');
    }
  }
  while (!part.empty() && part.back() == '_') part.pop_back();
  return part.empty() ? "empty" : part;
}

struct PrintedName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    const std::string part = PrintedNamePart(::testing::PrintToString(info.param));
    return std::to_string(info.index).append("_").append(part);
  }
};

}  // namespace testing_support
