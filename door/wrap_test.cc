#include "door/wrap.h"

#include <gtest/gtest.h>

namespace door {
namespace {

std::vector<std::string> Pieces(const std::string& d) {
  std::vector<std::string> out;
  for (const auto& p : WrapDescription(d).pieces) out.emplace_back(p.view());
  return out;
}

TEST(Wrap, TheDemoExample) {
  std::string d =
      " A demonstration archive that holds the sample files, the setup notes and a short guide to the "
      "first steps with the tool";
  ASSERT_EQ(d.size(), 120u);
  auto p = Pieces(d);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0], "A demonstration archive that holds the sample");
  EXPECT_EQ(p[0].size(), 45u);
  EXPECT_EQ(p[1], "files, the setup notes and a short guide to the");
  EXPECT_EQ(p[1].size(), 47u);
  EXPECT_EQ(p[2], "first steps with the tool");
}

TEST(Wrap, NoWordIsLost) {
  // A lone long word, then more words: the words after it still show.
  std::string word(60, 'w');
  auto p = Pieces(" " + word + " and the rest");
  EXPECT_EQ(p, (std::vector<std::string>{word, "and the rest"}));
  EXPECT_TRUE(WrapDescription(" " + word + " x").first_word_alone);
  // A word followed by a long run of blanks.
  p = Pieces(" first" + std::string(50, ' ') + "second third");
  EXPECT_EQ(p, (std::vector<std::string>{"first", "second third"}));
}

TEST(Wrap, LeadingBlankRunIsIgnored) {
  auto p = Pieces(std::string(55, ' ') + "late words here");
  EXPECT_EQ(p, (std::vector<std::string>{"late words here"}));
  EXPECT_EQ(Pieces(std::string(60, ' ')), (std::vector<std::string>{""}));
}

TEST(Wrap, EveryWordAppearsOnceInOrder) {
  std::string d;
  for (int i = 0; i < 40; ++i) d += " w" + std::to_string(i);
  std::string joined;
  for (const auto& piece : Pieces(d)) {
    EXPECT_LE(piece.size(), 48u);
    joined += (joined.empty() ? "" : " ") + piece;
  }
  EXPECT_EQ(" " + joined, d);
}

}  // namespace
}  // namespace door
