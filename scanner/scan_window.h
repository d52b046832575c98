// The question how many days back to look, and the cut-off it gives.
#pragma once

#include <cstdint>

#include "door/session.h"

namespace scanner {

// The caller's last call, read from the MM-DD-YY text of the user record.
struct LastCall {
  int year = 0;  // full year
  int month = 0;
  int day = 0;
  bool real = false;  // a date that exists on the calendar
};

LastCall ReadLastCall(const door::Session& s);
int16_t DaysSinceLastCall(door::Session& s);
void ShiftCutoffBack(door::Session& s, int32_t days);
void ShiftCutoffForward(door::Session& s, int32_t days);
void AskScanWindow(door::Session& s);

// Days since 1970-01-01 of a date on the proleptic Gregorian calendar,
// and back.
int64_t DayNumber(int year, int month, int day);
int32_t DateKeyOfDay(int64_t day_number);

}  // namespace scanner
