/*
 * Checks the filter against one table of inputs and the text each must leave, first whole and then
 * in two pieces, so both ways of feeding it share the same expectations. Further tests cover the
 * length limit, cuts in finished text, and a reader over an in-memory file that filters line by
 * line. A new kind of sequence needs just a row in the table to be tested whole, split, and
 * against NeedsFileTextFilter.
 */
#include "door/file_text.h"

#include <gtest/gtest.h>

#include <string>

#include "door/dos_text.h"
#include "platform/sim/memory_file_system.h"
#include "tests/str255_printing.h"

namespace door {
namespace {

// Kept apart from the text that follows because a hex escape takes in as many hex digits as it
// finds: "\x1b" and "cb" written as one literal would read as a single escape.
const std::string kEsc = "\x1b";

struct Case {
  const char* name;
  std::string text;
  std::string kept;
};

// Every kind the filter keeps, and every kind it drops, each between text.
const Case kCases[] = {
    {"plain text", "Just a file \xb0\xb1\xb2 \x80\xff", "Just a file \xb0\xb1\xb2 \x80\xff"},
    {"colours", "a" + kEsc + "[0;1;33m" + "b" + kEsc + "[m", "a" + kEsc + "[0;1;33m" + "b" + kEsc + "[m"},
    {"cursor moves", kEsc + "[2A" + kEsc + "[B" + kEsc + "[10C" + kEsc + "[3D",
     kEsc + "[2A" + kEsc + "[B" + kEsc + "[10C" + kEsc + "[3D"},
    {"positions", kEsc + "[1;1H" + kEsc + "[5;10f" + kEsc + "[H", kEsc + "[1;1H" + kEsc + "[5;10f" + kEsc + "[H"},
    {"erases", kEsc + "[J" + kEsc + "[0J" + kEsc + "[1J" + kEsc + "[2J" + kEsc + "[K" + kEsc + "[2K",
     kEsc + "[J" + kEsc + "[0J" + kEsc + "[1J" + kEsc + "[2J" + kEsc + "[K" + kEsc + "[2K"},
    {"save and restore", kEsc + "[s" + "x" + kEsc + "[u", kEsc + "[s" + "x" + kEsc + "[u"},
    {"the PC's screen modes", kEsc + "[=7h" + kEsc + "[=7l" + kEsc + "[?7h" + kEsc + "[?7l",
     kEsc + "[=7h" + kEsc + "[=7l" + kEsc + "[?7h" + kEsc + "[?7l"},
    {"erase of the scrollback", "a" + kEsc + "[3Jb", "ab"},
    {"OSC title ended by BEL", "a" + kEsc + "]0;owned\x07" + "b", "ab"},
    {"OSC 52 ended by ST", "a" + kEsc + "]52;c;ZWNobyBoaQ==" + kEsc + "\\b", "ab"},
    {"OSC 8 link", kEsc + "]8;;http://x/" + kEsc + "\\link" + kEsc + "]8;;" + kEsc + "\\", "link"},
    {"DCS with BEL inside", "a" + kEsc + "P1$r\x07q" + kEsc + "\\b", "ab"},
    {"DECRQSS", "a" + kEsc + "P$qm" + kEsc + "\\b", "ab"},
    {"APC", "a" + kEsc + "_payload" + kEsc + "\\b", "ab"},
    {"PM", "a" + kEsc + "^private" + kEsc + "\\b", "ab"},
    {"SOS", "a" + kEsc + "Xstring" + kEsc + "\\b", "ab"},
    {"an ESC inside a string is no end", "a" + kEsc + "]0;t" + kEsc + "[31mstill" + kEsc + "\\b", "ab"},
    {"a string to the end of the line", "a" + kEsc + "]0;never ended", "a"},
    {"device attributes", "a" + kEsc + "[c" + kEsc + "[0c" + kEsc + "[>c" + kEsc + "[=cb", "ab"},
    {"status reports", "a" + kEsc + "[6n" + kEsc + "[5n" + kEsc + "[?6nb", "ab"},
    {"full reset", "a" + kEsc + "cb", "ab"},
    {"two-byte sequences", kEsc + "7a" + kEsc + "8" + kEsc + "=" + kEsc + ">" + kEsc + "Db", "ab"},
    {"charset designations", "a" + kEsc + "(0b" + kEsc + ")B" + kEsc + "#8", "ab"},
    {"mouse and focus modes", "a" + kEsc + "[?1000h" + kEsc + "[?1006h" + kEsc + "[?1004h" + kEsc + "[?25lb", "ab"},
    {"private or sub-parameters", "a" + kEsc + "[?5m" + kEsc + "[38:5:1m" + kEsc + "[=mb", "ab"},
    {"an intermediate byte", "a" + kEsc + "[2 q" + kEsc + "[0\"pb", "ab"},
    {"modes other than the kept", "a" + kEsc + "[4h" + kEsc + "[20l" + kEsc + "[?7;1hb", "ab"},
    {"ENQ, SO and SI",
     "a\x05"
     "b\x0e"
     "c\x0f"
     "d",
     "abcd"},
    {"other controls stay", "a\x07\x08\tb", "a\x07\x08\tb"},
    {"an ESC at the end", "a" + kEsc, "a"},
    {"a CSI at the end", "a" + kEsc + "[1;3", "a"},
    {"a control breaks a CSI", "a" + kEsc + "[6\tn", "a\tn"},
    {"an ESC breaks a CSI", "a" + kEsc + "[6" + kEsc + "[31m", "a" + kEsc + "[31m"},
    {"ESC ESC", "a" + kEsc + kEsc + "[1mb", "a" + kEsc + "[1mb"},
    {"an ESC before a PC letter",
     "a" + kEsc +
         "\xb0"
         "b",
     "a\xb0"
     "b"},
};

TEST(FileText, KeepsWhatDrawsAndDropsTheRest) {
  for (const Case& c : kCases) {
    EXPECT_EQ(FilterFileText(c.text), c.kept) << c.name;
    // The quick check answers true for any ESC, even in a sequence that is kept: the colours row
    // comes out unchanged and still expects true. The ENQ, SO and SI row has no ESC but changes,
    // so it expects true as well, while plain text expects false.
    EXPECT_EQ(NeedsFileTextFilter(c.text), c.text != c.kept || c.text.find(kEsc) != std::string::npos) << c.name;
  }
}

// A line read in pieces, split at every byte, filters as the whole does.
TEST(FileText, ASequenceSplitBetweenPiecesFiltersAsAWhole) {
  for (const Case& c : kCases) {
    // The range takes in both ends, so an empty first piece and an empty second piece are tried
    // too; a text of 2 bytes is cut at 0, 1 and 2.
    for (size_t cut = 0; cut <= c.text.size(); ++cut) {
      FileTextFilter filter;
      filter.StartLine();
      Str255 out;
      filter.Append(std::string_view(c.text).substr(0, cut), out, Str255::kMaxLength);
      filter.Append(std::string_view(c.text).substr(cut), out, Str255::kMaxLength);
      EXPECT_EQ(out, c.kept) << c.name << " cut at " << cut;
    }
  }
}

// The line is cut after the filter, and never inside a kept sequence.
TEST(FileText, ALineIsCutAfterTheFilterAndBeforeASequenceThatDoesNotFit) {
  FileTextFilter filter;
  filter.StartLine();
  Str255 out;
  // The title takes 4 + 100 + 1 = 105 bytes, far over the limit of 8, yet must use up none of it.
  std::string title = kEsc + "]0;" + std::string(100, 't') + "\x07";
  // After "abcdef" the 5 bytes of the colour would make 11. Two places are left, but "gh" must not
  // slip into them: text after a refused sequence would be drawn without its colour.
  filter.Append(title + "abcdef" + kEsc + "[31m" + "gh", out, 8);
  EXPECT_EQ(out, "abcdef");
  filter.StartLine();
  // StartLine resets the filter and not the output, which the caller has to empty.
  out = Str255();
  // Here the sequence fits: 3 + 4 = 7 bytes, "d" makes 8 and "e" is turned away.
  filter.Append("abc" + kEsc + "[1mde", out, 8);
  EXPECT_EQ(out, "abc" + kEsc + "[1md");
  // A new line forgets a string the last left open.
  filter.StartLine();
  // The assignment yields the emptied line itself, which the call then appends to; the open string
  // adds nothing to it, so "next" stands alone below.
  filter.Append(kEsc + "]0;open", out = Str255(), 255);
  filter.StartLine();
  filter.Append("next", out, 255);
  EXPECT_EQ(out, "next");
}

TEST(FileText, ACutNeverSplitsASequence) {
  // ESC is at index 2 and the final 'm' at 8, in 11 bytes. Cuts of 3 to 8 would leave the sequence
  // open and fall back to 2; 9 takes it whole, and 50 is brought down to the length, 11.
  std::string text = "ab" + kEsc + "[1;33mcd";
  struct Cut {
    size_t n;
    size_t at;
  } cuts[] = {{0, 0}, {2, 2}, {3, 2}, {6, 2}, {8, 2}, {9, 9}, {10, 10}, {11, 11}, {50, 11}};
  for (const Cut& c : cuts) EXPECT_EQ(CutBeforeSequence(text, c.n), c.at) << c.n;
  // Without an ESC the cut stays where it was asked for.
  EXPECT_EQ(CutBeforeSequence("plain", 3), 3u);
}

// FILES.BBS read as file text: each line filtered, the line as written kept
// beside it where the filter took something out, a string open at the end
// of one line closed by it.
TEST(FileText, TheReaderFiltersEachLineAndKeepsItAsWritten) {
  platform::MemoryFileSystem disk;
  std::string first = "DEMO" + kEsc + "]0;x\x07.ZIP";
  disk.AddFile("/files.bbs", first + "\r\n" + "two" + kEsc + "]0;open\r\nthree\x05\r\nfour\r\n");
  // kFileText is what turns the filter on for this reader.
  DosTextReader reader(disk.OpenRead("/files.bbs"), TextLines::kFileText);
  Str255 line = reader.ReadLine();
  EXPECT_EQ(line, "DEMO.ZIP");
  // WrittenLine is asked about the line just read, before the next ReadLine.
  EXPECT_EQ(reader.WrittenLine(line), first);
  line = reader.ReadLine();
  EXPECT_EQ(line, "two");
  line = reader.ReadLine();
  // Also shows that the string left open on the line before did not swallow this one.
  EXPECT_EQ(line, "three");
  EXPECT_EQ(reader.WrittenLine(line), "three\x05");
  line = reader.ReadLine();
  EXPECT_EQ(line, "four");
  // Nothing was taken out of this line, so the written form equals the filtered one.
  EXPECT_EQ(reader.WrittenLine(line), "four");
  // Other text files are read as they are.
  DosTextReader as_written(disk.OpenRead("/files.bbs"));
  EXPECT_EQ(as_written.ReadLine(), first);
}

}  // namespace
}  // namespace door
