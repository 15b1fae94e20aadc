#pragma once
// The line the main window sends by itself on every tick when auto-send is on.

#include <string>

#include "platform/text/regional.h"
#include "session/clock.h"

namespace session {

// "UDP:" + "hh:mm:ss mm/dd/yyyy" + one blank + the seconds since midnight with two decimals (cut
// off, not rounded), right-aligned in 8 characters, using the regional time, date and decimal
// separators.
std::string AutoMessage(const LocalDateTime& when, const text::RegionalSettings& regional);

}  // namespace session
