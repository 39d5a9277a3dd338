#include "validate/calendar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

bool operator==(const Date& a, const Date& b) {
  return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day;
}

std::string Show(const Date& d) {
  return std::to_string(d.Year) + "-" + std::to_string(d.Month) + "-" + std::to_string(d.Day);
}

TEST(ExpiryDate, Examples) {
  struct Case {
    Date from;
    uint16_t days;
    Date want;
    const char* text;
  } cases[] = {
      {{1996, 3, 5}, 30, {1996, 4, 4}, "04-04-96"},
      {{1996, 2, 20}, 9, {1996, 2, 29}, "02-29-96"},
      {{1996, 2, 20}, 10, {1996, 3, 1}, "03-01-96"},
      {{2000, 2, 28}, 1, {2000, 2, 29}, "02-29-00"},
      {{1997, 2, 28}, 1, {1997, 3, 1}, "03-01-97"},
      {{1999, 12, 31}, 1, {2000, 1, 1}, "01-01-00"},
      {{2024, 2, 1}, 365, {2025, 1, 31}, "01-31-25"},
      {{1996, 1, 1}, 10000, {2023, 5, 19}, "05-19-23"},
      // Outside the window the result is the true calendar date.
      {{2074, 12, 31}, 1, {2075, 1, 1}, "01-01-75"},
      {{2074, 6, 1}, 65535, {2253, 11, 5}, "11-05-53"},
      {{2000, 1, 1}, 65535, {2179, 6, 6}, "06-06-79"},
      {{1970, 1, 1}, 1, {1970, 1, 2}, "01-02-70"},
      {{1900, 2, 28}, 1, {1900, 3, 1}, "03-01-00"},
      {{2100, 2, 28}, 1, {2100, 3, 1}, "03-01-00"},
  };
  for (const Case& c : cases) {
    Date got = AddDays(c.from, c.days);
    EXPECT_TRUE(got == c.want) << Show(c.from) << " + " << c.days << " gave " << Show(got);
    EXPECT_EQ(ExpiryText(got), c.text) << Show(c.from) << " + " << c.days;
  }
}

// One day on, by the rules of the old day-by-day walk.
Date Step(Date w) {
  ++w.Day;
  bool long31 = w.Month == 1 || w.Month == 3 || w.Month == 5 || w.Month == 7 || w.Month == 8 ||
                w.Month == 10 || w.Month == 12;
  bool short30 = w.Month == 2 || w.Month == 4 || w.Month == 6 || w.Month == 9 || w.Month == 11;
  if (w.Day >= 32 && long31) w.Day = 1, ++w.Month;
  if (w.Day >= 31 && short30) w.Day = 1, ++w.Month;
  if (w.Day >= 30 && w.Month == 2 && w.Year % 4 == 0) w.Day = 1, ++w.Month;
  if (w.Day >= 29 && w.Month == 2 && w.Year % 4 != 0) w.Day = 1, ++w.Month;
  if (w.Month > 12) w.Month = 1, ++w.Year;
  return w;
}

TEST(ExpiryDate, EqualsTheWalkOnEveryStartDayOfTheWindow) {
  // Every day of the window, by the walk's own step: a walk of n days from
  // day i ends on day i + n. A hundred years with 25 leap days.
  std::vector<Date> window{{1975, 1, 1}};
  while (!(window.back() == Date{2074, 12, 31})) window.push_back(Step(window.back()));
  ASSERT_EQ(window.size(), 36525u);

  const uint16_t spread[] = {1, 2, 28, 29, 30, 31, 365, 366, 1000, 10000};
  for (uint16_t n : spread) {
    for (size_t i = 0; i + n < window.size(); ++i) {
      Date got = AddDays(window[i], n);
      ASSERT_TRUE(got == window[i + n]) << Show(window[i]) << " + " << n << " gave " << Show(got);
    }
  }
}

}  // namespace
}  // namespace quillet
