#pragma once
// The user's regional number, date and time separators, as one value handed to whoever formats
// or reads numbers, dates and times. Texts are ANSI (Windows-1252).

#include <string>

namespace text {

struct RegionalSettings {
  std::string decimalSeparator = ".";
  std::string groupSeparator = ",";
  std::string dateSeparator = "/";
  std::string timeSeparator = ":";

  // US English: ".", ",", "/", ":". What tests pass in explicitly.
  static RegionalSettings UsEnglish() { return {}; }

  // Read from the process environment's locale (LC_NUMERIC, LC_TIME); a separator the locale does
  // not give, or gives empty, keeps its US English value.
  static RegionalSettings FromUserLocale();

  // The same, for a named locale such as "de_DE.UTF-8"; US English when the locale is unknown.
  static RegionalSettings FromLocaleName(const std::string& name);

  bool operator==(const RegionalSettings&) const = default;
};

}  // namespace text
