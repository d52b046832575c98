#include "scanner/scan_window.h"

#include <algorithm>

#include "door/console.h"
#include "door/text.h"
#include "platform/calendar.h"

namespace scanner {
namespace {

using door::Str255;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// A number as TextInt reads it, and whether it was one.
bool ReadPart(const Str255& text, int& value) {
  value = door::TextInt(text);
  if (value != 0) return true;
  // TextInt gives 0 for junk as well as for zeros.
  Str255 stripped = door::TextStrip('L', ' ', text);
  std::string_view v = stripped.view();
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) v.remove_prefix(1);
  return !v.empty() && v.find_first_not_of('0') == std::string_view::npos;
}

// The day the shifts count from: the last call, or today when the last
// call is no real date.
int64_t BaseDay(door::Session& s) {
  LastCall last = ReadLastCall(s);
  if (last.real) return DayNumber(last.year, last.month, last.day);
  platform::CalendarDate t = s.machine.Today();
  return DayNumber(t.year, t.month, t.day);
}

}  // namespace

int64_t DayNumber(int year, int month, int day) { return platform::DaysFromCivil(year, month, day); }

int32_t DateKeyOfDay(int64_t day_number) {
  platform::CivilDate d = platform::CivilFromDays(day_number);
  int64_t key = d.year * 10000 + d.month * 100 + d.day;
  return static_cast<int32_t>(std::clamp<int64_t>(key, INT32_MIN, INT32_MAX));
}

LastCall ReadLastCall(const door::Session& s) {
  const Str255& date = s.User.LastCallDate;
  LastCall last;
  int yy = 0;
  bool numbers = ReadPart(door::TextHead(date, 2), last.month) &&
                 ReadPart(door::TextTail(door::TextHead(date, 5), 2), last.day) &&
                 ReadPart(door::TextTail(date, 2), yy);
  if (!numbers || yy < 0 || yy > 99) return last;
  last.year = yy + (yy >= 80 ? 1900 : 2000);
  last.real = last.month >= 1 && last.month <= 12 && last.day >= 1 &&
              last.day <= DaysInMonth(last.year, last.month);
  return last;
}

int16_t DaysSinceLastCall(door::Session& s) {
  LastCall last = ReadLastCall(s);
  if (!last.real) return 0;
  platform::CalendarDate t = s.machine.Today();
  int64_t days = DayNumber(t.year, t.month, t.day) - DayNumber(last.year, last.month, last.day);
  return static_cast<int16_t>(std::clamp<int64_t>(days, INT16_MIN, INT16_MAX));
}

void ShiftCutoffBack(door::Session& s, int32_t days) {
  s.CutoffDateKey = DateKeyOfDay(BaseDay(s) - days);
}

void ShiftCutoffForward(door::Session& s, int32_t days) {
  s.CutoffDateKey = DateKeyOfDay(BaseDay(s) + days);
}

void AskScanWindow(door::Session& s) {
  int16_t n_default = DaysSinceLastCall(s);
  if (s.Ansi()) door::Print(s, "\x1b[33;1m");
  door::Print(s, Str255("Scan how many days back? (Enter = ") + door::NumText(n_default) + " days): ");
  Str255 answer = door::InputLine(s, 3);
  if (answer.empty()) answer = door::NumText(n_default);
  door::ClearScreen(s);
  int16_t n = door::TextInt(answer);
  if (n > n_default) ShiftCutoffBack(s, n - n_default);
  if (n < n_default) ShiftCutoffForward(s, n_default - n);
}

}  // namespace scanner
