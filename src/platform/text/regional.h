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
  // not give, gives empty, or gives in characters Windows-1252 cannot hold keeps its US English
  // value, except that the narrow and other fixed-width spaces some locales group digits with
  // become the no-break space (0xA0).
  static RegionalSettings FromUserLocale();

  // The same, for a named locale such as "de_DE.UTF-8"; US English when the locale is unknown.
  static RegionalSettings FromLocaleName(const std::string& name);

  bool operator==(const RegionalSettings&) const = default;
};

}  // namespace text
