// The question how many days back to look, and the cut-off it gives.
#pragma once

#include <cstdint>

#include "door/session.h"

namespace scanner {

// Days from the last call to today when the last call is a day of the
// calendar (door::ReadLastCall, the reading its key comes from), else 0.
int16_t DaysSinceLastCall(door::Session& s);
void ShiftCutoffBack(door::Session& s, int32_t days);
void ShiftCutoffForward(door::Session& s, int32_t days);
void AskScanWindow(door::Session& s);

// Days since 1970-01-01 of a date on the proleptic Gregorian calendar,
// and back.
int64_t DayNumber(int year, int month, int day);
int32_t DateKeyOfDay(int64_t day_number);

}  // namespace scanner
