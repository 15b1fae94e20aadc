#pragma once
// The local date and time as the program reads it, behind an interface so that tests can set it.

#include <cstdint>

namespace session {

struct LocalDateTime {
  int year = 2000;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  bool operator==(const LocalDateTime&) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() = 0;
};

// The machine's clock in the user's time zone.
class SystemClock : public Clock {
 public:
  LocalDateTime Now() override;
};

}  // namespace session
