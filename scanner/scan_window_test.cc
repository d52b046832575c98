#include "scanner/scan_window.h"

#include <gtest/gtest.h>

#include "door/console.h"
#include "door/dropfiles.h"
#include "platform/sim_machine.h"

namespace scanner {
namespace {

struct Case {
  const char* last_call;
  platform::CalendarDate today;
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

TEST(ScanWindow, WorkedExamplesOnTheRealCalendar) {
  for (const Case& c : kCases) {
    platform::SimMachine machine("/");
    machine.today = c.today;
    door::Session s(machine, door::Program::kTolvex);
    s.Drop.SessionMode = door::SessionMode::kRemote;
    s.Drop.Ansi = true;
    s.User.LastCallDate = c.last_call;
    s.LastCallDateKey = door::LastCallKey(s);
    s.CutoffDateKey = s.LastCallDateKey;
    EXPECT_EQ(DaysSinceLastCall(s), c.n_default) << c.last_call;
    machine.TypeRemote(std::string(c.answer) + "\r");
    AskScanWindow(s);
    door::FlushOutput(s);
    EXPECT_EQ(s.CutoffDateKey, c.cutoff) << c.last_call << " answer [" << c.answer << "]";
    std::string prompt = "\x1b[33;1mScan how many days back? (Enter = " + std::to_string(c.n_default) + " days): ";
    EXPECT_EQ(machine.sent.substr(0, prompt.size()), prompt);
    EXPECT_TRUE(machine.sent.ends_with("\r\n\x1b[2J"));
  }
}

TEST(ScanWindow, CalendarConversions) {
  EXPECT_EQ(DayNumber(1970, 1, 1), 0);
  EXPECT_EQ(DateKeyOfDay(DayNumber(2000, 2, 29) + 1), 20000301);
  EXPECT_EQ(DateKeyOfDay(DayNumber(1900, 3, 1) - 1), 19000228);
  EXPECT_EQ(DayNumber(2026, 12, 21) - DayNumber(1994, 3, 5), 11979);
}

}  // namespace
}  // namespace scanner
