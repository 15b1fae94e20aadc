#include "session/auto_message.h"

#include <cstdio>

namespace session {

namespace {

std::string Digits(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

}  // namespace

std::string AutoMessage(const LocalDateTime& when, const text::RegionalSettings& regional) {
  const std::string& t = regional.timeSeparator;
  const std::string& d = regional.dateSeparator;
  std::string line = "UDP:";
  line += Digits(when.hour, 2) + t + Digits(when.minute, 2) + t + Digits(when.second, 2);
  line += ' ';
  line += Digits(when.month, 2) + d + Digits(when.day, 2) + d + Digits(when.year, 4);
  line += ' ';

  // Hundredths cut off rather than rounded: the whole seconds then always agree with the time
  // shown before them, and the last tick of a day never reads 86400.00.
  const long long ms =
      ((when.hour * 60LL + when.minute) * 60 + when.second) * 1000 + when.millisecond;
  const long long hundredths = ms / 10;
  std::string seconds = std::to_string(hundredths / 100) + regional.decimalSeparator +
                        Digits(static_cast<int>(hundredths % 100), 2);
  if (seconds.size() < 8) seconds.insert(0, 8 - seconds.size(), ' ');
  return line + seconds;
}

}  // namespace session
