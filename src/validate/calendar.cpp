#include "validate/calendar.h"

#include <chrono>

namespace quillet {

namespace {

// Month lengths before the given month, February taken as 28 days.
constexpr uint16_t kDaysBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

void PutTwoDigits(std::string& out, unsigned v) {
  v %= 100;
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

}  // namespace

uint16_t DayNumber(uint16_t year, uint16_t month, uint16_t day) {
  // Both forms of a year in the window (1996 and 96) give the same y.
  uint16_t y = year;
  if (year <= 74) {
    y = static_cast<uint16_t>(year + 100);
  } else if (year >= 1975 && year <= 2074) {
    y = static_cast<uint16_t>(year - 1900);
  }
  // Day numbers are 16-bit words: every step wraps as the stored number did.
  uint16_t n = static_cast<uint16_t>(365u * y);
  n = static_cast<uint16_t>(n + static_cast<uint16_t>(y + 3) / 4);
  if (month >= 1 && month <= 12) {
    n = static_cast<uint16_t>(n + kDaysBefore[month]);
    if (month > 2 && y % 4 == 0) n = static_cast<uint16_t>(n + 1);
  }
  return static_cast<uint16_t>(n + day);
}

uint16_t DaysBetween(uint16_t month1, uint16_t day1, uint16_t year1, uint16_t month2, uint16_t day2,
                     uint16_t year2) {
  return static_cast<uint16_t>(DayNumber(year2, month2, day2) - DayNumber(year1, month1, day1));
}

Date AddDays(const Date& from, uint16_t days) {
  // Within 1975-2074 the day-by-day walk lands on the true calendar date, so
  // calendar arithmetic gives the same answer without the walk; outside the
  // window the walk measured nothing, and the true date is the sound answer.
  namespace chr = std::chrono;
  chr::year_month_day start{chr::year{from.Year}, chr::month{from.Month}, chr::day{from.Day}};
  chr::year_month_day end{chr::sys_days{start} + chr::days{days}};
  Date d;
  d.Year = static_cast<uint16_t>(static_cast<int>(end.year()));
  d.Month = static_cast<uint16_t>(static_cast<unsigned>(end.month()));
  d.Day = static_cast<uint16_t>(static_cast<unsigned>(end.day()));
  return d;
}

std::string ExpiryText(const Date& d) {
  std::string out;
  out.reserve(8);
  PutTwoDigits(out, d.Month);
  out += '-';
  PutTwoDigits(out, d.Day);
  out += '-';
  PutTwoDigits(out, d.Year);
  return out;
}

}  // namespace quillet
