/*
 * Runs PrintableText over a table of inputs, from plain ASCII to malformed UTF-8, and QuotedText
 * over names within and beyond its limit.
 */
#include "platform/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(ShownText, ControlsShowAsQuestionMarks) {
  struct Case {
    // A std::string can hold a NUL: the second row passes its length, 11, to keep the one before
    // 'c'. Literals are split where a hex escape would otherwise swallow the digit after it, as in
    // 9B followed by "6n".
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain text, digits 123", "plain text, digits 123"},
      {std::string("a\x1b[2Jb\x07\x7f\0c\n", 11), "a?[2Jb???c?"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},  // UTF-8 stays
      {"\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0", "???\xc2\xa0"},  // U+0080-U+009F, one '?' each; U+00A0 stays
      {"\x9b"
       "6n \x90"
       "x \x9d"
       "0",
       "?6n ?x ?0"},                                                     // 80h-9Fh on their own
      {"\xe2\x82", "\xe2?"},                                             // a sequence cut short
      {"\xc0\x9b \xe0\x80\x9b \xed\xa0\x80", "\xc0? \xe0?? \xed\xa0?"},  // overlong and surrogate forms
      {"\xa0\xff\xfe", "\xa0\xff\xfe"},                                  // code page 437 letters stay
  };
  // PrintToString escapes the input, so a failure message shows which bytes were tried.
  for (const Case& c : cases) EXPECT_EQ(PrintableText(c.text), c.shown) << testing::PrintToString(c.text);
}

TEST(ShownText, QuotedAsTheOptionsQuoteThem) {
  EXPECT_EQ(QuotedText("doors.log"), "'doors.log'");
  EXPECT_EQ(QuotedText("a\x1b]0;t\x07.log"), "'a?]0;t?.log'");
  // 100 bytes exceed the default limit of 80, and the dots stand inside the closing quote.
  EXPECT_EQ(QuotedText(std::string(100, 'x')), "'" + std::string(80, 'x') + "...'");
  EXPECT_EQ(QuotedText("abcdef", 3), "'abc...'");
}

}  // namespace
}  // namespace platform
