/*
 * Checks the 8.3 name rules against literal names and results. The validity and wildcard tests are
 * tables whose entries don't affect each other. The alias test is one sequence: its calls share
 * one AliasNames, so adding or moving a call shifts the numbers expected from later calls with the
 * same stem.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(DosNames, Validity) {
  for (const char* ok :
       {"README.TXT", "readme.txt", "A", "ABCDEFGH.ZIP", "X.Y", "DNS", "FILE-1.$$$", "TELEN\x8eT.ZIP"}) {
    EXPECT_TRUE(IsDosName(ok)) << ok;
  }
  // "A.B.C" splits at its first dot, which leaves "B.C": short enough for an extension, but
  // refused because a dot is itself forbidden there.
  for (const char* bad :
       {"", ".hidden", "ABCDEFGHI.ZIP", "A.ZIPX", "A.B.C", "with space.txt", "A+B.TXT", "name.", "a;b"}) {
    EXPECT_FALSE(IsDosName(bad)) << bad;
  }
}

TEST(DosNames, AliasesAreUniqueAndNeverARealName) {
  AliasNames taken;
  taken.taken = {"LONGFI~1.TEX", "LONGFI~5.TEX"};  // real files of those names
  EXPECT_EQ(MakeShortAlias("longfilename.text", taken), "LONGFI~2.TEX");
  EXPECT_EQ(MakeShortAlias("longfilename.text", taken), "LONGFI~3.TEX");
  EXPECT_EQ(MakeShortAlias("my file.txt", taken), "MYFILE~1.TXT");
  EXPECT_EQ(MakeShortAlias(".bashrc", taken), "BASHRC~1");
  EXPECT_EQ(MakeShortAlias("a+b.c", taken), "A_B~1.C");
  // A name alike in its first six characters goes on from the same count,
  // past the real name.
  EXPECT_EQ(MakeShortAlias("longfile_two.texts", taken), "LONGFI~4.TEX");
  EXPECT_EQ(MakeShortAlias("longfilename.text", taken), "LONGFI~6.TEX");
  for (int i = 0; i < 7; ++i) MakeShortAlias("longfilename.text", taken);
  // The seven calls took 7 to 13. The tail "~14" is three characters, so the base is cut to five
  // to stay within eight.
  EXPECT_EQ(MakeShortAlias("longfilename.text", taken), "LONGF~14.TEX");
  // Another extension has a count of its own.
  EXPECT_EQ(MakeShortAlias("longfilename.zipped", taken), "LONGFI~1.ZIP");
}

// "NEW*" misses NEWS.TXT because a pattern without a dot has an extension of spaces, and TXT
// differs from that.
TEST(DosNames, Wildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README.TXT", true},     {"*.*", "DNS", true},
      {"NEW*.*", "NEWS.TXT", true},    {"NEW*.*", "NEW", true},
      {"NEW*.*", "OLDNEW.TXT", false}, {"*.TXT", "A.TXT", true},
      {"*.TXT", "A.ZIP", false},       {"?.TXT", "A.TXT", true},
      {"?.TXT", "AB.TXT", false},      {"NEW*", "NEWS", true},
      {"NEW*", "NEWS.TXT", false},     {"*.*", ".", true},
      {"NEW*.*", "..", false},         {"readme.txt", "README.TXT", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace platform
