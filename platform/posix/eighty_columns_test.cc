#include "platform/posix/eighty_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

const std::string k80(80, 'a');
const std::string k79(79, 'b');

struct Case {
  const char* what;
  std::string in;
  std::string out;  // what a wider terminal gets
  int column;       // from 0; 80 while a wrap is pending
  bool lf_returns = true;
};

std::string Feed(EightyColumns& columns, const std::string& in) {
  std::string out;
  for (char c : in) columns.Put(static_cast<unsigned char>(c), out);
  return out;
}

// Plain characters in runs through PutText, every other byte through Put.
std::string FeedInRuns(EightyColumns& columns, const std::string& in) {
  std::string out;
  std::string_view rest = in;
  while (!rest.empty()) {
    size_t run = 0;
    while (run < rest.size() && rest[run] >= 0x20 && rest[run] < 0x7F) ++run;
    if (run > 0) {
      columns.PutText(rest.substr(0, run), out);
      rest.remove_prefix(run);
    } else {
      columns.Put(static_cast<unsigned char>(rest.front()), out);
      rest.remove_prefix(1);
    }
  }
  return out;
}

const std::vector<Case>& ColumnCases() {
  static const std::vector<Case> kCases = {
      {"printables advance", "abc", "abc", 3},
      {"the 80th leaves a wrap pending", k80, k80, 80},
      {"the 81st wraps first", k80 + "x", k80 + "\r\nx", 1},
      {"two rows and a bit", k80 + k80 + "x", k80 + "\r\n" + k80 + "\r\nx", 1},
      {"CR after the 80th: no blank row", k80 + "\rx", k80 + "\rx", 1},
      {"CR LF after the 80th: no blank row", k80 + "\r\nx", k80 + "\r\nx", 1},
      {"LF after the 80th returns too", k80 + "\nx", k80 + "\nx", 1},
      {"a bare LF keeps a pending wrap", k80 + "\nx", k80 + "\n\r\nx", 1, false},
      {"a bare LF keeps the column", "abc\nx", "abc\nx", 4, false},
      {"79 and a line end", k79 + "\r\nx", k79 + "\r\nx", 1},
      {"backspace moves left", "abc\b", "abc\b", 2},
      {"backspace at the first column stays", "\b", "\b", 0},
      {"backspace from a pending wrap: the last column", k80 + "\bx", k80 + "\bx", 80},
      {"backspace at a wrapped row's start goes up", k80 + "y\b\b", k80 + "\r\ny\b\x1b[A\x1b[80G", 79},
      {"colours leave the column", k80 + "\x1b[1;33mx", k80 + "\x1b[1;33m\r\nx", 1},
      {"an erase leaves a pending wrap", k80 + "\x1b[Kx", k80 + "\x1b[K\r\nx", 1},
      {"a clear leaves the column", "abc\x1b[2J", "abc\x1b[2J", 3},
      {"clear and home", k80 + "\x1b[2J\x1b[Hx", k80 + "\x1b[2J\x1b[Hx", 1},
      {"a position sets the column", "\x1b[5;10Hx", "\x1b[5;10Hx", 10},
      {"a position past the last column stops there", "\x1b[1;100Hx", "\x1b[1;100H\x1b[80Gx", 80},
      {"up from a pending wrap: the last column", k80 + "\x1b[Ax", k80 + "\x1b[A\x1b[80Gx", 80},
      {"right stops at the last column", "\x1b[78G\x1b[5Cx", "\x1b[78G\x1b[5C\x1b[80Gx", 80},
      {"left", k80 + "\x1b[3Dx", k80 + "\x1b[3Dx", 78},
      {"a tab to the next stop", "ab\tx", "ab\tx", 9},
      {"no tab stop past the last column", "\x1b[75G\tx", "\x1b[75G\x1b[80Gx", 80},
      {"a tab with a wrap pending does nothing", k80 + "\tx", k80 + "\r\nx", 1},
      {"save and restore", "abc\x1b[s" + k80 + "\x1b[ux",
       "abc\x1b[s" + k80.substr(0, 77) + "\r\n" + k80.substr(77) + "\x1b[ux", 4},
      {"private sequences leave the column", "ab\x1b[?25lx", "ab\x1b[?25lx", 3},
      {"a title string is no text", "ab\x1b]0;title\x07x", "ab\x1b]0;title\x07x", 3},
      {"DEL and other controls show nothing", "ab\x7f\x07x", "ab\x7f\x07x", 3},
  };
  return kCases;
}

TEST(EightyColumns, FollowsTheColumnOfAnEightyColumnScreen) {
  for (const Case& c : ColumnCases()) {
    EightyColumns columns(c.lf_returns);
    columns.SetWider(true);
    EXPECT_EQ(Feed(columns, c.in), c.out) << c.what;
    EXPECT_EQ(columns.column(), c.column) << c.what;
  }
}

// Text handed over in runs comes out as it does one byte at a time, on a
// wider terminal and on one of 80 columns: the cases above, and runs of
// several rows that start and end in the middle of one.
TEST(EightyColumns, TextInRunsComesOutAsOneByteAtATime) {
  std::vector<std::string> inputs;
  for (const Case& c : ColumnCases()) inputs.push_back(c.in);
  inputs.push_back("abc" + std::string(200, 'x') + "\x1b[5G" + std::string(100, 'y') + "\r\n" + k79 + "z");
  inputs.push_back(k79 + "\x1b[1;33m" + k80 + "\x1b]0;a title\x07" + k80 + "\x1b[s\b\b" + k80);
  for (bool wider : {true, false}) {
    for (const std::string& in : inputs) {
      EightyColumns one_by_one(true), in_runs(true);
      one_by_one.SetWider(wider);
      in_runs.SetWider(wider);
      EXPECT_EQ(FeedInRuns(in_runs, in), Feed(one_by_one, in)) << in << (wider ? " (wider)" : "");
      EXPECT_EQ(in_runs.column(), one_by_one.column()) << in;
    }
  }
}

// On a terminal of 80 columns or fewer the bytes go as they are, and the
// column is still followed for a window that grows later.
TEST(EightyColumns, AnEightyColumnTerminalGetsTheBytesAsTheyAre) {
  EightyColumns columns(true);
  std::string in = k80 + "x\x1b[75G\t\x1b[1;100H\x1b[A";
  EXPECT_EQ(Feed(columns, in), in);
  EXPECT_EQ(columns.column(), 79);
  columns.SetWider(true);
  EXPECT_EQ(Feed(columns, "z"), "z");
  EXPECT_EQ(Feed(columns, "z"), "\r\nz");
}

// A glyph of several bytes takes one column.
TEST(EightyColumns, AMultiByteGlyphIsOneColumn) {
  EightyColumns columns(true);
  columns.SetWider(true);
  std::string out;
  for (int i = 0; i < 80; ++i) columns.PutGlyph("═", out);
  EXPECT_EQ(columns.column(), 80);
  columns.PutGlyph("╗", out);
  std::string want;
  for (int i = 0; i < 80; ++i) want += "═";
  EXPECT_EQ(out, want + "\r\n╗");
  EXPECT_EQ(columns.column(), 1);
}

}  // namespace
}  // namespace platform
