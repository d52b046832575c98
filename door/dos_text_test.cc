#include "door/dos_text.h"

#include <gtest/gtest.h>

#include "platform/sim/memory_file_system.h"
#include "tests/str255_printing.h"

namespace door {
namespace {

class DosTextTest : public ::testing::Test {
 protected:
  DosTextReader Open(const std::string& bytes) {
    disk_.AddFile("/f.txt", bytes);
    return DosTextReader(disk_.OpenRead("/f.txt"));
  }
  platform::MemoryFileSystem disk_;
};

TEST_F(DosTextTest, LinesEndAtCrWithLfSkipped) {
  auto r = Open("one\r\ntwo\rthree\nfour\r\n");
  EXPECT_EQ(r.ReadLine(), "one");
  EXPECT_EQ(r.ReadLine(), "two");
  EXPECT_EQ(r.ReadLine(), "three");
  EXPECT_EQ(r.ReadLine(), "four");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(r.ReadLine(), "");  // reading at the end is no error
}

// Every kind of line end, and what the lines read as.
TEST_F(DosTextTest, EveryLineEnd) {
  // The literals with a Ctrl-Z are split after \x1a because a hex escape takes in every hex digit
  // that follows: the b behind it would become part of the number.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR", "a\rb\r", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"LF CR: two ends", "a\n\rb\n\r", {"a", "", "b", ""}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"LF LF", "a\n\nb", {"a", "", "b"}},
      {"mixed", "a\r\nb\nc\rd\n\re\r\n\nf", {"a", "b", "c", "d", "", "e", "", "f"}},
      {"no end on the last line", "a\nlast", {"a", "last"}},
      {"Ctrl-Z after LF",
       "a\n\x1a"
       "b\n",
       {"a"}},
      {"Ctrl-Z inside a line",
       "a\nb\x1a"
       "c\n",
       {"a", "b"}},
      {"Ctrl-Z after CR, before its LF", "a\r\x1a\nb", {"a"}},
  };
  for (const Case& c : cases) {
    auto r = Open(c.bytes);
    std::vector<std::string> got;
    while (!r.AtEnd()) got.push_back(r.ReadLine().str());
    EXPECT_EQ(got, c.lines) << c.name;
    EXPECT_EQ(r.ReadLine(), "") << c.name;
  }
}

// A UTF-8 byte-order mark at the very start is no text of the first line;
// anywhere else, or cut short, its bytes are text as any other (the PC's
// letters EF BB BF).
TEST_F(DosTextTest, AByteOrderMarkAtTheStartIsSkipped) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::string ctrl_z = "\x1a";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"before the first line", mark + "one\r\ntwo\r\n", {"one", "two"}},
      {"alone", mark, {}},
      {"before a line end", mark + "\r\nb", {"", "b"}},
      {"before Ctrl-Z", mark + ctrl_z + "after", {}},
      {"twice", mark + mark + "x", {mark + "x"}},
      {"on the second line", "a\r\n" + mark + "b", {"a", mark + "b"}},
      {"cut short", mark.substr(0, 2) + "x", {mark.substr(0, 2) + "x"}},
      {"after a blank", " " + mark + "x", {" " + mark + "x"}},
  };
  for (const Case& c : cases) {
    auto r = Open(c.bytes);
    std::vector<std::string> got;
    while (!r.AtEnd()) got.push_back(r.ReadLine().str());
    EXPECT_EQ(got, c.lines) << c.name;
  }
  // The first line's maximum counts from after the mark.
  auto r = Open(mark + std::string(60, 'n') + "\r\nnext");
  EXPECT_EQ(r.ReadLine(50), std::string(50, 'n'));
  EXPECT_EQ(r.ReadLine(), "next");
}

TEST_F(DosTextTest, LongLineEndedByLfKeepsItsMaximum) {
  auto r = Open(std::string(300, 'y') + "\nnext\n" + std::string(80, 'z') + "\nshort");
  EXPECT_EQ(r.ReadLine(), std::string(255, 'y'));
  EXPECT_EQ(r.ReadLine(), "next");
  EXPECT_EQ(r.ReadLine(50), std::string(50, 'z'));
  EXPECT_EQ(r.ReadLine(), "short");
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(DosTextTest, CtrlZEndsTheFile) {
  auto r = Open(
      "a\r\nb\x1a"
      "c\r\nd\r\n");
  EXPECT_EQ(r.ReadLine(), "a");
  EXPECT_FALSE(r.AtEnd());
  EXPECT_EQ(r.ReadLine(), "b");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(r.ReadLine(), "");
}

TEST_F(DosTextTest, LongLineKeepsItsMaximumAndSkipsTheRest) {
  // Longer than three blocks of 65536 bytes (196608), so the rest of the line is skipped across
  // several calls of Fill before its CR turns up.
  std::string big(200000, 'x');
  auto r = Open(big + "\r\nnext\r\n");
  EXPECT_EQ(r.ReadLine(50).length(), 50u);
  EXPECT_EQ(r.ReadLine(), "next");
  auto r2 = Open(std::string(300, 'y') + "\r\nz");
  EXPECT_EQ(r2.ReadLine().length(), 255u);
  EXPECT_EQ(r2.ReadLine(), "z");
  EXPECT_TRUE(r2.AtEnd());
}

TEST_F(DosTextTest, EmptyFileAndEmptyLines) {
  auto r = Open("");
  EXPECT_TRUE(r.AtEnd());
  auto r2 = Open("\r\n\r\n");
  EXPECT_FALSE(r2.AtEnd());
  EXPECT_EQ(r2.ReadLine(), "");
  EXPECT_EQ(r2.ReadLine(), "");
  EXPECT_TRUE(r2.AtEnd());
}

// The reader against a byte-by-byte reading of the same rules, over files
// of several read blocks with lines of every end and length.
TEST_F(DosTextTest, SameAsReadingByteByByte) {
  unsigned seed = 11;
  // The seed moves on first, then 15 of its bits are the result, 0 to 32767. The fixed start gives
  // the same files on every run.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  const char* ends[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n"};
  for (int round = 0; round < 12; ++round) {
    std::string bytes;
    size_t size = 1 + (next() * 7u) % 200000;
    while (bytes.size() < size) {
      // About one line in eight has 200 to 799 bytes, to go over the maximum; the others have 0 to
      // 89, so empty lines occur too.
      size_t length = next() % 8 == 0 ? 200 + next() % 600 : next() % 90;
      bytes.append(length, static_cast<char>('a' + next() % 26));
      // Rounds 0, 3, 6 and 9 mix the five ends; each other round keeps to one.
      bytes += ends[round % 3 == 0 ? next() % 5 : round % 5];
    }
    if (round % 4 == 3) bytes.insert(bytes.size() / 2, "\x1a");
    // The rules, one byte at a time.
    std::vector<std::string> expected;
    size_t max = round % 2 ? 255 : 50;
    std::string line;
    size_t at = 0;
    for (; at < bytes.size() && bytes[at] != '\x1a'; ++at) {
      char c = bytes[at];
      if (c != '\r' && c != '\n') {
        if (line.size() < max) line += c;
        continue;
      }
      expected.push_back(line);
      line.clear();
      // The LF is stepped over here, as it would otherwise count as the end of one more, empty
      // line.
      if (c == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') ++at;
    }
    if (!line.empty()) expected.push_back(line);  // a last line without an end
    auto r = Open(bytes);
    std::vector<std::string> got;
    while (!r.AtEnd()) got.push_back(r.ReadLine(max).str());
    // The sizes must agree before the loop below may index both lists.
    ASSERT_EQ(got.size(), expected.size()) << round;
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << round << " line " << i;
  }
}

TEST_F(DosTextTest, CrLfSplitAcrossReadBlocks) {
  std::string first(65535, 'a');
  auto r = Open(first + "\r\nsecond\r\n");
  EXPECT_EQ(r.ReadLine().length(), 255u);
  EXPECT_EQ(r.ReadLine(), "second");
  // A lone LF as the first byte of the next block ends the line before it.
  auto lf = Open(std::string(65536, 'b') + "\nthird\n");
  EXPECT_EQ(lf.ReadLine().length(), 255u);
  EXPECT_EQ(lf.ReadLine(), "third");
  EXPECT_TRUE(lf.AtEnd());
  // A line handed out in place whose CR ends the block: finding its LF
  // reads the next block, and the line must still read as it was.
  auto in_place = Open(std::string(65530, 'c') + "\nfour\r\n" + std::string(70000, 'f') + "\n");
  EXPECT_EQ(in_place.ReadLineView().size(), 255u);
  EXPECT_EQ(in_place.ReadLineView(), "four");
  EXPECT_EQ(in_place.ReadLineView(), std::string(255, 'f'));
  EXPECT_TRUE(in_place.AtEnd());
}

}  // namespace
}  // namespace door
