/*
 * Checks the scan window on a simulated machine whose day is fixed. Two tables drive the same
 * path: set the last call, derive its key, put that key in as the cut-off, type an answer, then
 * compare the default, the prompt and the cut-off that results. Each row gets its own machine and
 * session, so no typed key or sent text carries over. A last test checks the day-number
 * conversions alone.
 */
#include "scanner/scan_window.h"

#include <gtest/gtest.h>

#include "door/console.h"
#include "door/dropfiles.h"
#include "platform/sim/sim_machine.h"
#include "scanner/tolvex.h"
#include "tests/str255_printing.h"

namespace scanner {
namespace {

// One question and its result: the last call as month-day-year text, the machine's day, and the
// cut-off expected as a year-month-day number.
struct Case {
  const char* last_call;
  platform::CalendarDate today;
  // Below zero when the last call is later than today: 05-10-94 seen from 1 May gives -9.
  int16_t n_default;
  const char* answer;  // typed, then Enter
  int32_t cutoff;
};

// The worked examples, counted on the real calendar.
const Case kCases[] = {
    {"03-15-94", {1994, 3, 25}, 10, "", 19940315},
    {"03-15-94", {1994, 3, 25}, 10, "30", 19940223},
    {"03-15-94", {1994, 3, 25}, 10, "5", 19940320},
    {"03-15-94", {1994, 3, 25}, 10, "0", 19940325},
    {"03-15-94", {1994, 3, 25}, 10, "400", 19930218},
    {"03-15-94", {1994, 3, 25}, 10, "abc", 19940325},
    {"03-15-94", {1994, 3, 25}, 10, "-5", 19940330},
    {"03-15-94", {1994, 3, 25}, 10, "10", 19940315},
    {"01-05-94", {1994, 1, 10}, 5, "15", 19931226},
    {"03-25-94", {1994, 4, 10}, 16, "5", 19940405},
    {"01-31-94", {1994, 2, 1}, 1, "", 19940131},
    {"12-20-93", {1994, 1, 5}, 16, "30", 19931206},
    {"12-20-93", {1994, 1, 5}, 16, "", 19931220},
    {"12-30-93", {1994, 1, 3}, 4, "336", 19930201},
    {"06-15-94", {1994, 6, 15}, 0, "999", 19910920},
    {"06-15-94", {1994, 6, 15}, 0, "", 19940615},
    {"05-10-94", {1994, 5, 1}, -9, "", 19940510},
    {"05-10-94", {1994, 5, 1}, -9, "0", 19940501},
    {"12-20-99", {2000, 1, 5}, 16, "7", 19991229},
    {"02-28-00", {2000, 3, 1}, 2, "1", 20000229},
    {"12-14-26", {2026, 12, 21}, 7, "1234", 20260820},  // the fourth digit is dropped: 123
    // No real date: the default is 0, a typed number counts back from today.
    {"13-45-94", {2026, 12, 21}, 0, "7", 20261214},
    {"ab-cd-ef", {2026, 12, 21}, 0, "", 0},
    {"02-30-94", {2026, 12, 21}, 0, "1", 20261220},
};

// For 01-05-94 seen on 10 January the default is 5, so a typed 15 goes back 10 more days, over the
// year's end, to 19931226. With a default of -9, a typed 0 is the larger number and goes back 9
// days from 10 May to today.
TEST(ScanWindow, WorkedExamplesOnTheRealCalendar) {
  for (const Case& c : kCases) {
    platform::SimMachine machine;
    machine.today = c.today;
    Tolvex tolvex;
    door::Session s(machine, tolvex);
    // A remote session, as the answer is typed on the line and the prompt is read from what was
    // sent.
    s.drop.SessionMode = door::SessionMode::kRemote;
    s.drop.ansi = true;
    s.user.LastCallDate = c.last_call;
    s.last_call_date_key = door::LastCallKey(s);
    // AskScanWindow leaves the cut-off alone when the answer equals the default, so the Enter
    // cases pass only with the key set here.
    s.cutoff_date_key = s.last_call_date_key;
    EXPECT_EQ(DaysSinceLastCall(s), c.n_default) << c.last_call;
    machine.TypeRemote(std::string(c.answer) + "\r");
    AskScanWindow(s);
    // Flushed first, so that the sent text compared below is whole.
    door::FlushOutput(s);
    EXPECT_EQ(s.cutoff_date_key, c.cutoff) << c.last_call << " answer [" << c.answer << "]";
    std::string prompt = "\x1b[33;1mScan how many days back? (Enter = " + std::to_string(c.n_default) + " days): ";
    EXPECT_EQ(machine.sent.substr(0, prompt.size()), prompt);
    EXPECT_TRUE(machine.sent.ends_with("\r\n\x1b[2J\x1b[H"));
  }
}

// The last call through both readers: its key, the prompt's default, the
// cut-off after Enter, and the cut-off for a typed 7, which is today minus 7
// days whenever the default and the shifts read the same date.
TEST(ScanWindow, OneReadingOfTheLastCall) {
  struct Row {
    const char* last_call;
    // Six digits give a key even when they form no day, as 02-30-94 gives 19940230; a short text
    // or another character in a digit's place gives 0. Year 79 is read as 2079, year 80 as 1980.
    int32_t key;
    int16_t n_default;
  } rows[] = {
      // Real dates.
      {"03-15-94", 19940315, 10},
      {"12-31-93", 19931231, 84},
      {"02-29-92", 19920229, 755},
      {"01-01-80", 19800101, 5197},
      {"12-31-99", 19991231, -2107},
      {"12-31-79", 20791231, -31327},
      {"01/05/94", 19940105, 79},  // the separators are not read
      // Six digits that form no date.
      {"00-00-00", 20000000, 0},
      {"02-30-94", 19940230, 0},
      {"02-29-94", 19940229, 0},
      {"13-01-94", 19941301, 0},
      {"01-32-94", 19940132, 0},
      // Spaces in place of digits.
      {" 1-05-94", 0, 0},
      {"01- 5-94", 0, 0},
      {"01-05- 4", 0, 0},
      {"        ", 0, 0},
      // Signs, a hex mark, letters.
      {"+1-05-94", 0, 0},
      {"01-+5-94", 0, 0},
      {"-1-05-94", 0, 0},
      {"01-05--4", 0, 0},
      {"$1-05-94", 0, 0},
      {"ab-cd-ef", 0, 0},
      {"1a-05-94", 0, 0},
      {"01-05-9x", 0, 0},
      // Short texts.
      {"", 0, 0},
      {"1-05-94", 0, 0},
      {"01-05-9", 0, 0},
  };
  for (const Row& row : rows) {
    for (const char* answer : {"", "7"}) {
      platform::SimMachine machine;
      machine.today = {1994, 3, 25};
      Tolvex tolvex;
      door::Session s(machine, tolvex);
      s.drop.SessionMode = door::SessionMode::kRemote;
      s.user.LastCallDate = row.last_call;
      s.last_call_date_key = door::LastCallKey(s);
      s.cutoff_date_key = s.last_call_date_key;
      EXPECT_EQ(s.last_call_date_key, row.key) << "[" << row.last_call << "]";
      EXPECT_EQ(DaysSinceLastCall(s), row.n_default) << "[" << row.last_call << "]";
      machine.TypeRemote(std::string(answer) + "\r");
      AskScanWindow(s);
      door::FlushOutput(s);
      std::string prompt = "Scan how many days back? (Enter = " + std::to_string(row.n_default) + " days): ";
      EXPECT_EQ(machine.sent.substr(0, prompt.size()), prompt) << "[" << row.last_call << "]";
      // Today minus 7 for every row: 03-15-94 has default 10 and goes forward 3 days, a text that
      // is no date has default 0 and goes back 7 from today. Enter keeps the key, even one that
      // names no day.
      int32_t cutoff = *answer ? 19940318 : row.key;
      EXPECT_EQ(s.cutoff_date_key, cutoff) << "[" << row.last_call << "] answer [" << answer << "]";
    }
  }
}

TEST(ScanWindow, CalendarConversions) {
  EXPECT_EQ(DayNumber(1970, 1, 1), 0);
  EXPECT_EQ(DateKeyOfDay(DayNumber(2000, 2, 29) + 1), 20000301);
  // 1900 had no 29 February, while 2000 had one.
  EXPECT_EQ(DateKeyOfDay(DayNumber(1900, 3, 1) - 1), 19000228);
  EXPECT_EQ(DayNumber(2026, 12, 21) - DayNumber(1994, 3, 5), 11979);
}

}  // namespace
}  // namespace scanner
