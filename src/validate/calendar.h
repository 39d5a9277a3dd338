#ifndef QUILLET_VALIDATE_CALENDAR_H_
#define QUILLET_VALIDATE_CALENDAR_H_

#include <cstdint>
#include <string>

namespace quillet {

// A calendar date; `Year` is the full year.
struct Date {
  uint16_t Year = 0;
  uint16_t Month = 0;
  uint16_t Day = 0;
};

// The date `days` calendar days after `from`, in constant time.
Date AddDays(const Date& from, uint16_t days);
// MM-DD-YY, the year modulo 100.
std::string ExpiryText(const Date& d);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_CALENDAR_H_
