#include "validate/calendar.h"

#include <chrono>

namespace quillet {

namespace {

void PutTwoDigits(std::string& out, unsigned v) {
  v %= 100;
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

}  // namespace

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
