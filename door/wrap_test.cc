#include "door/wrap.h"

#include "door/text.h"

#include <gtest/gtest.h>

namespace door {
namespace {

std::vector<std::string> Pieces(const Str255& d) {
  std::vector<std::string> out;
  WrappedDescription w = WrapDescription(d);
  for (size_t i = 0; i < w.count; ++i) out.emplace_back(w.Text(d, i));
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

namespace door {
namespace {

struct Reference {
  std::vector<std::string> pieces;
  bool first_word_alone = false;
};

// The wrap written with the text helpers, pass by pass, as the listings
// describe it (with no word lost).
Reference ReferenceWrap(Str255 d) {
  Reference out;
  if (WordTotal(TextHead(d, 49)) == 0) d = TextStrip('L', ' ', d);
  if (d.empty()) {
    out.pieces.emplace_back();
    return out;
  }
  for (bool first = true;; first = false) {
    Str255 head = TextHead(d, 49);
    uint8_t w = WordTotal(head);
    if (w > 1 && d.length() > 48) {
      out.pieces.push_back(WordSpan(1, static_cast<uint8_t>(w - 1), head).str());
      d = WordSpan(w, WordTotal(d), d);
    } else if (w > 1) {
      out.pieces.push_back(WordSpan(1, w, d).str());
      return out;
    } else {
      if (first) out.first_word_alone = true;
      out.pieces.push_back(WordSpan(1, 1, d).str());
      d = WordSpan(2, WordTotal(d), d);
      if (d.empty()) return out;
    }
  }
}

TEST(Wrap, SameAsThePassesWithTheTextHelpers) {
  unsigned seed = 7;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 20000; ++round) {
    std::string d;
    size_t len = 1 + next() % 255;  // every length a description part can have
    while (d.size() < len) {
      unsigned kind = next() % 10;
      size_t run = kind < 6 ? 1 + next() % 12 : (kind < 9 ? 1 + next() % 3 : 1 + next() % 70);
      d.append(run, kind < 6 || kind == 9 ? static_cast<char>('a' + next() % 26) : ' ');
      if (kind == 9 && next() % 2) d.append(1 + next() % 60, ' ');
    }
    d.resize(len);
    Str255 text = d;
    Reference slow = ReferenceWrap(text);
    ASSERT_EQ(Pieces(text), slow.pieces) << "[" << d << "]";
    ASSERT_EQ(WrapDescription(text).first_word_alone, slow.first_word_alone) << "[" << d << "]";
  }
}

}  // namespace
}  // namespace door
