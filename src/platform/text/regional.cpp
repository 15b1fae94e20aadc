#include "platform/text/regional.h"

#include <langinfo.h>
#include <locale.h>

#include <string_view>

#include "platform/text/ansi.h"

namespace text {
namespace {

// The separator a date or time format puts after its first numeric field of the given kinds
// ("%d.%m.%Y" gives "." for the date, "%I:%M:%S %p" gives ":" for the time). The short forms
// %D, %F, %T, %R and %r stand for formats with a fixed separator. Empty when the format has none.
std::string SeparatorOfFormat(std::string_view format, std::string_view fields,
                              std::string_view shortForms) {
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    // Flags, width and modifiers between the "%" and the conversion letter.
    while (i < format.size() &&
           std::string_view("_-0^#EO123456789").find(format[i]) != std::string_view::npos) {
      ++i;
    }
    if (i >= format.size()) break;
    const char conversion = format[i];
    if (shortForms.find(conversion) != std::string_view::npos) {
      switch (conversion) {
        case 'D':
          return "/";
        case 'F':
          return "-";
        default:
          return ":";
      }
    }
    if (fields.find(conversion) == std::string_view::npos) continue;
    const size_t begin = i + 1;
    size_t end = begin;
    while (end < format.size() && format[end] != '%') ++end;
    return std::string(format.substr(begin, end - begin));
  }
  return {};
}

std::string DateSeparatorOf(const char* format) {
  return format != nullptr ? SeparatorOfFormat(format, "deymY", "DF") : std::string();
}

std::string TimeSeparatorOf(const char* format) {
  return format != nullptr ? SeparatorOfFormat(format, "HIkl", "TRr") : std::string();
}

// Windows-1252 has the no-break space but none of the other fixed-width spaces that locales
// use between digit groups (U+202F in French or Swedish); those become the no-break space.
constexpr std::string_view kWideSpaces[] = {"\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
                                            "\u2005", "\u2006", "\u2007", "\u2008", "\u2009",
                                            "\u200A", "\u202F", "\u205F", "\u3000"};

std::string WithNoBreakSpaces(std::string utf8) {
  for (const std::string_view space : kWideSpaces) {
    for (size_t at = utf8.find(space); at != std::string::npos; at = utf8.find(space, at)) {
      utf8.replace(at, space.size(), "\u00A0");
    }
  }
  return utf8;
}

// A separator the locale gives, in the code page; one the code page cannot hold, or an empty
// one, keeps the US English value.
void TakeIfGiven(std::string& target, const std::string& utf8) {
  if (utf8.empty()) return;
  const std::string prepared = WithNoBreakSpaces(utf8);
  const std::string ansi = Utf8ToAnsi(prepared);
  if (ansi.find('?') != std::string::npos && prepared.find('?') == std::string::npos) return;
  target = ansi;
}

void TakeIfGiven(std::string& target, const char* utf8) {
  if (utf8 != nullptr) TakeIfGiven(target, std::string(utf8));
}

RegionalSettings FromLocale(locale_t loc) {
  RegionalSettings regional;
  if (loc == static_cast<locale_t>(nullptr)) return regional;
  TakeIfGiven(regional.decimalSeparator, nl_langinfo_l(RADIXCHAR, loc));
  TakeIfGiven(regional.groupSeparator, nl_langinfo_l(THOUSEP, loc));
  TakeIfGiven(regional.dateSeparator, DateSeparatorOf(nl_langinfo_l(D_FMT, loc)));
  TakeIfGiven(regional.timeSeparator, TimeSeparatorOf(nl_langinfo_l(T_FMT, loc)));
  return regional;
}

RegionalSettings FromNewLocale(const char* name) {
  const locale_t loc =
      newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, name, static_cast<locale_t>(nullptr));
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
