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

// Serial day number in the 1975-2074 window; two-digit years map into it.
uint16_t DayNumber(uint16_t year, uint16_t month, uint16_t day);
// DayNumber of the second date minus that of the first, modulo 2^16.
uint16_t DaysBetween(uint16_t month1, uint16_t day1, uint16_t year1, uint16_t month2, uint16_t day2,
                     uint16_t year2);
// The date `days` calendar days after `from`, in constant time.
Date AddDays(const Date& from, uint16_t days);
// MM-DD-YY, the year modulo 100.
std::string ExpiryText(const Date& d);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_CALENDAR_H_
