// Day counts on the proleptic Gregorian calendar, for dates that the clock,
// the file system and the scan window share.
#pragma once

#include <cstdint>

namespace platform {

struct CivilDate {
  int64_t year;
  int month;
  int day;
};

// Days since 1970-01-01, and back.
int64_t DaysFromCivil(int64_t year, int month, int day);
CivilDate CivilFromDays(int64_t days);

// Whether year, month and day name a day of the calendar (02-30 is none):
// such a day comes back unchanged from its day number.
bool IsCalendarDay(int64_t year, int month, int day);

// YYYYMMDD: the key that dates are compared by.
constexpr int64_t DateKey(int64_t year, int month, int day) { return year * 10000 + month * 100 + day; }

// The whole year of a two-digit one, as the host's MM-DD-YY texts mean it:
// 80-99 are 1980-1999, 00-79 are 2000-2079.
constexpr int WholeYear(int two_digits) { return two_digits + (two_digits >= 80 ? 1900 : 2000); }

}  // namespace platform
