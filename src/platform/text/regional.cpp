#include "platform/text/regional.h"

#include <langinfo.h>
#include <locale.h>

#include <string_view>

#include "platform/text/ansi.h"

namespace text {
namespace {

// The first character of a date or time format that is not part of a conversion ("%m/%d/%y" gives
// "/"), or empty.
std::string SeparatorOfFormat(std::string_view format) {
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%') {
      ++i;
      while (i < format.size() && (format[i] == 'E' || format[i] == 'O' || format[i] == '-')) ++i;
      continue;
    }
    size_t end = i;
    while (end < format.size() && format[end] != '%') ++end;
    return std::string(format.substr(i, end - i));
  }
  return {};
}

void TakeIfGiven(std::string& target, const char* value) {
  if (value != nullptr && *value != '\0') target = Utf8ToAnsi(value);
}

void TakeIfGiven(std::string& target, const std::string& value) {
  if (!value.empty()) target = Utf8ToAnsi(value);
}

RegionalSettings FromLocale(locale_t loc) {
  RegionalSettings regional;
  if (loc == static_cast<locale_t>(nullptr)) return regional;
  TakeIfGiven(regional.decimalSeparator, nl_langinfo_l(RADIXCHAR, loc));
  TakeIfGiven(regional.groupSeparator, nl_langinfo_l(THOUSEP, loc));
  TakeIfGiven(regional.dateSeparator, SeparatorOfFormat(nl_langinfo_l(D_FMT, loc)));
  TakeIfGiven(regional.timeSeparator, SeparatorOfFormat(nl_langinfo_l(T_FMT, loc)));
  return regional;
}

RegionalSettings FromNewLocale(const char* name) {
  const locale_t loc = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, name, static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return RegionalSettings::UsEnglish();
  RegionalSettings regional = FromLocale(loc);
  freelocale(loc);
  return regional;
}

}  // namespace

RegionalSettings RegionalSettings::FromUserLocale() { return FromNewLocale(""); }

RegionalSettings RegionalSettings::FromLocaleName(const std::string& name) {
  return FromNewLocale(name.c_str());
}

}  // namespace text
