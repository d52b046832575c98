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

}  // namespace platform
