/*
 * Pins the results of the text helpers at their edges: cuts at 255 characters, empty texts, word
 * positions out of range and number texts that are refused. The tests share no state and can run
 * in any order. Several expected values fix behaviour that is easy to break by tidying, such as
 * the trailing spaces that WordSpan keeps.
 */
#include "door/text.h"
#include "tests/str255_printing.h"

#include <gtest/gtest.h>

namespace door {
namespace {

TEST(Str255, CutsEveryAssignmentAndConcatenation) {
  Str255 long_text(std::string(300, 'x'));
  EXPECT_EQ(long_text.length(), 255u);
  Str255 t(std::string(250, 'a'));
  // After 250 characters only 5 of these 10 fit, so the last one kept is '4'.
  t += "0123456789";
  EXPECT_EQ(t.length(), 255u);
  EXPECT_EQ(t.last(), '4');
  EXPECT_EQ((Str255(std::string(255, 'a')) + 'z').length(), 255u);
}

TEST(TextHelpers, HeadAndTail) {
  EXPECT_EQ(TextHead("abcdef", 2), "ab");
  EXPECT_EQ(TextHead("abc", 9), "abc");
  EXPECT_EQ(TextHead("abc", 0), "");
  EXPECT_EQ(TextTail("abcdef", 2), "ef");
  EXPECT_EQ(TextTail("abc", 200), "abc");
  EXPECT_EQ(TextTail("abc", 0), "");
}

TEST(TextHelpers, UpperLeavesHighCharactersAlone) {
  // The bytes 8E and C4 lie above ASCII and stay as they are, while the z after them is still
  // raised.
  EXPECT_EQ(TextUpper("readme.txt \x8e\xc4z"), "README.TXT \x8e\xc4Z");
}

TEST(TextHelpers, StripModes) {
  struct Case {
    char mode;
    const char* in;
    const char* out;
  } cases[] = {
      {'L', "  ab  ", "ab  "}, {'R', "  ab  ", "  ab"}, {'B', "  ab  ", "ab"},
      {'B', "     ", ""},      {'r', "   ", ""},        {'A', " a b c ", "abc"},
      {'b', " x ", "x"},       {'Q', " x ", " x "},     {'R', "  lead", "  lead"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextStrip(c.mode, ' ', c.in), c.out) << c.mode << " [" << c.in << "]";
  }
  // Strips a character other than the space, and the pair inside the text goes as well as the
  // ends.
  EXPECT_EQ(TextStrip('A', ';', ";a;;b;"), "ab");
}

TEST(TextHelpers, WordCountsAndStarts) {
  EXPECT_EQ(WordTotal(""), 0);
  EXPECT_EQ(WordTotal("    "), 0);
  EXPECT_EQ(WordTotal("a\tb\tc"), 1);  // only the space separates words
  EXPECT_EQ(WordTotal("  ab  cd   "), 2);
  // Two spaces, "ab" at 3 and 4, then two more spaces put "cd" at 7.
  EXPECT_EQ(WordStartPos(1, 2, "  ab  cd"), 7);
  EXPECT_EQ(WordStartPos(4, 1, "  abcd"), 4);  // the start counts even inside a word
  EXPECT_EQ(WordStartPos(1, 0, "ab"), 0);
  EXPECT_EQ(WordStartPos(9, 1, "ab"), 0);
  EXPECT_EQ(WordStartPos(1, 3, "ab cd"), 0);
}

TEST(TextHelpers, WordSpan) {
  Str255 t = "  ab  cd   ";
  EXPECT_EQ(WordSpan(2, 1, t), "cd   ");  // runs to the end: trailing spaces stay
  EXPECT_EQ(WordSpan(1, 1, t), "ab");
  EXPECT_EQ(WordSpan(1, 2, t), "ab  cd   ");
  EXPECT_EQ(WordSpan(1, 9, t), "ab  cd   ");
  // At 255 the word count plus one no longer fits uint8_t; the span must still reach the end.
  EXPECT_EQ(WordSpan(1, 255, t), "ab  cd   ");
  EXPECT_EQ(WordSpan(1, 0, t), "");
  EXPECT_EQ(WordSpan(0, 1, t), "");
  EXPECT_EQ(WordSpan(3, 1, t), "");
  EXPECT_EQ(WordSpan(1, 1, ""), "");
  // A word follows here, so the space before it is trimmed; in the next case none follows and the
  // space stays.
  EXPECT_EQ(WordSpan(1, 1, "2400 BAUD"), "2400");
  EXPECT_EQ(WordSpan(1, 1, "2400 "), "2400 ");
}

TEST(TextHelpers, NumbersToText) {
  EXPECT_EQ(NumText(0), "0");
  EXPECT_EQ(NumText(-15), "-15");
  EXPECT_EQ(NumText(2147483647), "2147483647");
  // Too large for 32 bits, so this fails if NumText narrows its value.
  EXPECT_EQ(NumText(5368709120LL), "5368709120");
  EXPECT_EQ(ZeroFill(7, 2), "07");
  EXPECT_EQ(ZeroFill(123, 2), "23");
  EXPECT_EQ(ZeroFill(0, 2), "00");
  EXPECT_EQ(ZeroFill(5, 4), "0005");
}

TEST(TextHelpers, TextToNumbers) {
  struct Case {
    const char* in;
    int32_t value;
  } cases[] = {
      {"", 0},           {"42", 42},         {"   42", 42},     {"42 ", 0},        {"-", 0},
      {"+", 0},          {"abc", 0},         {"-17", -17},      {"+17", 17},       {"$FF", 255},
      {"$ff", 255},      {"-$10", -16},      {"$FFFFFFFF", -1}, {"$100000000", 0}, {"2147483647", 2147483647},
      {"2147483648", 0}, {"-2147483648", 0}, {"1 2", 0},        {"$", 0},          {"4x", 0},
  };
  // A refused text and a real zero look the same to the caller. "$FFFFFFFF" is the largest hex
  // value taken, and "$100000000" needs a 33rd bit and gives 0.
  for (const auto& c : cases) EXPECT_EQ(TextLong(c.in), c.value) << "[" << c.in << "]";
  // 40000 - 65536 = -25536.
  EXPECT_EQ(TextInt("40000"), -25536);
  EXPECT_EQ(TextInt("-32768"), -32768);
  EXPECT_EQ(TextInt("12"), 12);
}

TEST(TextHelpers, BlanksFillOutToAWidthOfAtMost255) {
  EXPECT_EQ(Blanks(32), std::string(32, ' '));
  EXPECT_EQ(Blanks(48, 40), std::string(8, ' '));
  EXPECT_EQ(Blanks(48, 48), "");
  // A length past the width must give an empty view, since the unsigned difference would wrap to a
  // huge size.
  EXPECT_EQ(Blanks(48, 60), "");
  EXPECT_EQ(Blanks(300), std::string(255, ' '));
}

}  // namespace
}  // namespace door
