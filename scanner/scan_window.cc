/*
 * Asks how many days back to look and turns the answer into the session's cut-off key. Dates
 * become day numbers, are shifted as such and turned back into keys, so month ends and leap years
 * need no case of their own. The cut-off moves only when the answer differs from the default, so
 * the session must already hold the last call's key.
 */
#include "scanner/scan_window.h"

#include <algorithm>

#include "door/ansi.h"
#include "door/console.h"
#include "door/dropfiles.h"
#include "door/text.h"
#include "platform/calendar.h"

namespace scanner {
namespace {

using door::Str255;

// The day the shifts count from: the last call, or today when the last
// call is no real date.
int64_t BaseDay(door::Session& s) {
  // The same test as in DaysSinceLastCall, so base day plus default is today either way.
  std::optional<door::CallDate> last = door::ReadLastCall(s.user.LastCallDate);
  if (last && last->real) return DayNumber(last->year, last->month, last->day);
  platform::CalendarDate t = s.machine.Today();
  return DayNumber(t.year, t.month, t.day);
}

}  // namespace

int64_t DayNumber(int year, int month, int day) { return platform::DaysFromCivil(year, month, day); }

int32_t DateKeyOfDay(int64_t day_number) {
  platform::CivilDate d = platform::CivilFromDays(day_number);
  int64_t key = platform::DateKey(d.year, d.month, d.day);
  return static_cast<int32_t>(std::clamp<int64_t>(key, INT32_MIN, INT32_MAX));
}

int16_t DaysSinceLastCall(door::Session& s) {
  std::optional<door::CallDate> last = door::ReadLastCall(s.user.LastCallDate);
  if (!last || !last->real) return 0;
  platform::CalendarDate t = s.machine.Today();
  int64_t days = DayNumber(t.year, t.month, t.day) - DayNumber(last->year, last->month, last->day);
  // Negative when the last call lies after today.
  return static_cast<int16_t>(std::clamp<int64_t>(days, INT16_MIN, INT16_MAX));
}

void ShiftCutoffBack(door::Session& s, int32_t days) { s.cutoff_date_key = DateKeyOfDay(BaseDay(s) - days); }

void ShiftCutoffForward(door::Session& s, int32_t days) { s.cutoff_date_key = DateKeyOfDay(BaseDay(s) + days); }

void AskScanWindow(door::Session& s) {
  int16_t n_default = DaysSinceLastCall(s);
  if (s.Ansi()) door::Print(s, door::kBrightYellow);
  door::Print(s, Str255("Scan how many days back? (Enter = ") + door::NumText(n_default) + " days): ");
  Str255 answer = door::InputLine(s, 3);
  if (answer.empty()) answer = door::NumText(n_default);
  door::ClearScreen(s);
  int16_t n = door::TextInt(answer);
  // Last call 03-15-94, today 03-25-94, default 10: 30 goes back 20 days to 19940223, 5 goes
  // forward 5 to 19940320.
  if (n > n_default) ShiftCutoffBack(s, n - n_default);
  if (n < n_default) ShiftCutoffForward(s, n_default - n);
}

}  // namespace scanner
