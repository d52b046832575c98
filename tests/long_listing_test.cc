// Listings far longer than a 16-bit line count: the pagers still prompt
// where the page ends, and the backscroll finds its pages and always leads
// back to the listing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/long_area.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/text_support.h"
#include "tools/sample_bbs.h"

namespace {

using namespace std::chrono_literals;
using testing_support::kContinuePrompt;
using testing_support::kEndPrompt;
using testing_support::kThreeWayPrompt;
using testing_support::LineNumbers;
using testing_support::LineText;
using testing_support::LongArea;
using testing_support::RunningProgram;

std::vector<int> Range(int first, int last) {
  std::vector<int> out;
  for (int n = first; n <= last; ++n) out.push_back(n);
  return out;
}

// Answers the listing's prompts with C until `prompts` of them have come;
// `from` ends after the last of them.
void PageOn(RunningProgram& p, size_t& from, int prompts, const char* prompt) {
  for (int i = 0; i < prompts; ++i) {
    ASSERT_TRUE(p.WaitForNext(prompt, from, false)) << "prompt " << i + 1;
    if (i + 1 < prompts) p.SendLocal("C");
  }
}

void FinishListing(RunningProgram& p, size_t& from) {
  auto until = std::chrono::steady_clock::now() + 60s;
  for (;;) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the listing did not end";
    size_t end = from;
    if (p.WaitForNext(kEndPrompt, end, false, 50ms)) break;
    if (size_t at = p.local_output().find(kThreeWayPrompt, from); at != std::string::npos) {
      from = at + sizeof kThreeWayPrompt - 1;
      p.SendLocal("C");
    }
  }
  p.SendLocal("x");
  EXPECT_EQ(p.Wait(30s), 0);
}

// 1,695 pages of 23 lines put the listing at line 38,985, beyond 32,767.
// B shows the lines 13 above the page (38,950-38,972) and one C gets back.
TEST(LongListing, BackscrollFarDownALongListing) {
  LongArea area(40000, 24, true);
  RunningProgram p(area.options);
  size_t at = 0;
  PageOn(p, at, 1695, kThreeWayPrompt);
  ASSERT_FALSE(HasFailure());
  p.SendLocal("B");
  size_t page = at;
  ASSERT_TRUE(p.WaitForNext(kThreeWayPrompt, at, false));
  std::string shown = p.local_output().substr(page, at - page);
  EXPECT_NE(shown.find("\x1b[23A"), std::string::npos);
  EXPECT_EQ(LineNumbers(shown), Range(38950, 38972));
  // One C: the rest of the log, then the listing goes on for a page.
  p.SendLocal("C");
  page = at;
  ASSERT_TRUE(p.WaitForNext(kThreeWayPrompt, at, false));
  EXPECT_EQ(LineNumbers(p.local_output().substr(page, at - page)), Range(38972, 39008));
  p.SendLocal("C");
  FinishListing(p, at);
}

// Pages of one line: every C in the backscroll moves on a line, and the
// last one leads back to the listing.
TEST(LongListing, BackscrollWithTwoLinePagesMovesForward) {
  LongArea area(30, 2, true);
  RunningProgram p(area.options);
  size_t at = 0;
  PageOn(p, at, 20, kThreeWayPrompt);
  ASSERT_FALSE(HasFailure());
  size_t start = at;
  p.SendLocal("B");
  for (int c = 0; c < 40 && p.local_output().find(LineText(21), start) == std::string::npos; ++c) {
    ASSERT_TRUE(p.WaitForNext(kThreeWayPrompt, at, false));
    p.SendLocal("C");
  }
  at = start;
  ASSERT_TRUE(p.WaitForNext(LineText(21), at, false)) << "the backscroll never led back";
  // The page 13 lines up, then a line at a time down to the last, then on.
  EXPECT_EQ(LineNumbers(p.local_output().substr(start, at - start)), Range(7, 21));
  FinishListing(p, at);
}

// A page of 40,000 lines: the prompt comes after line 39,999 of the
// lister and after 39,999 or a few more of the scanner (a wrapped
// description may step over the page end).
TEST(LongListing, PagesLongerThan32767Lines) {
  {
    LongArea area(41000, 40000, false);
    RunningProgram p(area.options);
    size_t at = 0;
    ASSERT_TRUE(p.WaitForNext(kContinuePrompt, at, false, 30s)) << "no prompt at the end of the page";
    std::vector<int> before = LineNumbers(p.local_output().substr(0, at));
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back(), 39999);
    p.SendLocal("Y");
    ASSERT_TRUE(p.WaitForNext(kEndPrompt, at, false, 30s));
    p.SendLocal("x");
    EXPECT_EQ(p.Wait(30s), 0);
  }
  {
    testing_support::TempDir dir;
    samplebbs::SyntheticOptions o;
    o.areas = 1;
    o.files_per_area = 20000;  // some 50,000 lines with their wrapped descriptions
    o.new_percent = 100;
    o.ansi = false;
    o.screen_length = 40000;
    samplebbs::Installation inst = samplebbs::BuildSynthetic(dir.path(), std::time(nullptr), o);
    RunningProgram p(testing_support::DoorOptions(TOLVEX_PATH, inst.root, inst.node));
    size_t at = 0;
    ASSERT_TRUE(p.WaitForNext("days): ", at, false));
    p.SendLocal("\r");
    size_t area = at;
    ASSERT_TRUE(p.WaitForNext("Area: ", area, false, 30s));
    ASSERT_TRUE(p.WaitForNext(kContinuePrompt, at, false, 30s)) << "no prompt at the end of the page";
    std::string page = p.local_output().substr(area, at - area);
    size_t rows = 0;
    for (size_t i = page.find("\r\n"); i != std::string::npos; i = page.find("\r\n", i + 2)) ++rows;
    // Not past the page end by more than one wrapped description.
    EXPECT_LE(rows, 39999u + 6);
    p.SendLocal("N");
    EXPECT_EQ(p.Wait(30s), 0);
  }
}

}  // namespace
