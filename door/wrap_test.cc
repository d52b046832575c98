#include "door/wrap.h"

#include "door/text.h"
#include "tests/str255_printing.h"

#include <gtest/gtest.h>

namespace door {
namespace {

constexpr LoneFirstWord kBothRules[] = {LoneFirstWord::kOwnPiece, LoneFirstWord::kBlankFirstLine};

std::vector<std::string> Pieces(const Str255& d, LoneFirstWord lone = LoneFirstWord::kOwnPiece) {
  std::vector<std::string> out;
  WrappedDescription w = WrapDescription(d, lone);
  for (size_t i = 0; i < w.count; ++i) out.emplace_back(w.Text(d, i));
  return out;
}

TEST(Wrap, TheDemoExample) {
  std::string d =
      " A demonstration archive that holds the sample files, the setup notes and a short guide to the "
      "first steps with the tool";
  ASSERT_EQ(d.size(), 120u);
  for (LoneFirstWord lone : kBothRules) {
    auto p = Pieces(d, lone);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0], "A demonstration archive that holds the sample");
    EXPECT_EQ(p[0].size(), 45u);
    EXPECT_EQ(p[1], "files, the setup notes and a short guide to the");
    EXPECT_EQ(p[1].size(), 47u);
    EXPECT_EQ(p[2], "first steps with the tool");
    EXPECT_FALSE(WrapDescription(d, lone).first_line_blank);
  }
}

TEST(Wrap, NoWordIsLost) {
  // A lone long word, then more words: the words after it still show.
  std::string word(60, 'w');
  auto p = Pieces(" " + word + " and the rest");
  EXPECT_EQ(p, (std::vector<std::string>{word, "and the rest"}));
  EXPECT_FALSE(WrapDescription(" " + word + " x", LoneFirstWord::kOwnPiece).first_line_blank);
  // A word followed by a long run of blanks.
  p = Pieces(" first" + std::string(50, ' ') + "second third");
  EXPECT_EQ(p, (std::vector<std::string>{"first", "second third"}));
}

// Blanks, then a lone word within the first window: one rule gives the word
// its own piece, the other leaves the first line blank and wraps on from
// the word with the window counted from its start.
TEST(Wrap, LoneFirstWordByEitherRule) {
  std::string banner_end = "Utilities/Misc." + std::string(31, ' ') + "\xb3";
  std::string long_word(60, 'w');
  std::string many;
  for (int i = 0; i < 12; ++i) many += " word" + std::to_string(i);
  struct Case {
    std::string d;
    std::vector<std::string> own_piece;
    std::vector<std::string> blank_first;
  } cases[] = {
      // A short word and the rest within 48 characters of its start.
      {std::string(19, ' ') + banner_end, {"Utilities/Misc.", "\xb3"}, {banner_end}},
      {std::string(30, ' ') + "one" + std::string(20, ' ') + "two three",
       {"one", "two three"},
       {"one" + std::string(20, ' ') + "two three"}},
      // A word longer than 48 characters, words after it.
      {"  " + long_word + " and the rest", {long_word, "and the rest"}, {long_word, "and the rest"}},
      // A lone word with nothing but blanks after it: the blanks stay.
      {"   word" + std::string(50, ' '), {"word" + std::string(50, ' ')}, {"word" + std::string(50, ' ')}},
      // More than 48 characters from the word on: the passes go on.
      {std::string(40, ' ') + "start" + std::string(10, ' ') + many,
       {"start", "word0 word1 word2 word3 word4 word5 word6 word7", "word8 word9 word10 word11"},
       {"start" + std::string(11, ' ') + "word0 word1 word2 word3 word4",
        "word5 word6 word7 word8 word9 word10 word11"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pieces(c.d, LoneFirstWord::kOwnPiece), c.own_piece) << "[" << c.d << "]";
    EXPECT_EQ(Pieces(c.d, LoneFirstWord::kBlankFirstLine), c.blank_first) << "[" << c.d << "]";
    EXPECT_FALSE(WrapDescription(c.d, LoneFirstWord::kOwnPiece).first_line_blank);
    EXPECT_TRUE(WrapDescription(c.d, LoneFirstWord::kBlankFirstLine).first_line_blank);
  }
}

TEST(Wrap, LeadingBlankRunIsIgnored) {
  for (LoneFirstWord lone : kBothRules) {
    auto p = Pieces(std::string(55, ' ') + "late words here", lone);
    EXPECT_EQ(p, (std::vector<std::string>{"late words here"}));
    EXPECT_EQ(Pieces(std::string(60, ' '), lone), (std::vector<std::string>{""}));
  }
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
  bool first_line_blank = false;
  bool operator==(const Reference&) const = default;
};

// The wrap written with the text helpers, pass by pass, as the listings
// describe it (with no word lost).
Reference ReferenceWrap(Str255 d, LoneFirstWord lone) {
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
    } else if (first && lone == LoneFirstWord::kBlankFirstLine) {
      // A blank first line; what remains begins with the word.
      out.first_line_blank = true;
      d = WordSpan(1, WordTotal(d), d);
    } else {
      out.pieces.push_back(WordSpan(1, 1, d).str());
      d = WordSpan(2, WordTotal(d), d);
      if (d.empty()) return out;
    }
  }
}

Reference FastWrap(const Str255& d, LoneFirstWord lone) {
  WrappedDescription w = WrapDescription(d, lone);
  return {Pieces(d, lone), w.first_line_blank};
}

struct Random {
  unsigned seed = 7;
  unsigned Next() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; }
};

// Words, short blank runs, and now and then a long blank run.
std::string RandomDescription(Random& r, std::string d = {}) {
  size_t len = std::max<size_t>(d.size() + 1, 1 + r.Next() % 255);  // every length a description part can have
  while (d.size() < len) {
    unsigned kind = r.Next() % 10;
    size_t run = kind < 6 ? 1 + r.Next() % 12 : (kind < 9 ? 1 + r.Next() % 3 : 1 + r.Next() % 70);
    d.append(run, kind < 6 || kind == 9 ? static_cast<char>('a' + r.Next() % 26) : ' ');
    if (kind == 9 && r.Next() % 2) d.append(1 + r.Next() % 60, ' ');
  }
  d.resize(std::min<size_t>(len, Str255::kMaxLength));
  return d;
}

// Both rules against the passes with the text helpers.
TEST(Wrap, SameAsThePassesWithTheTextHelpers) {
  Random r;
  for (int round = 0; round < 20000; ++round) {
    Str255 text = RandomDescription(r);
    for (LoneFirstWord lone : kBothRules) {
      ASSERT_EQ(FastWrap(text, lone), ReferenceWrap(text, lone)) << "[" << text.view() << "]";
    }
  }
}

// Descriptions that begin with blanks and one word alone in the first
// window, where the two rules part.
TEST(Wrap, LoneFirstWordSameAsThePassesWithTheTextHelpers) {
  Random r;
  int parted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string start(r.Next() % 44, ' ');
    start.append(1 + r.Next() % 60, static_cast<char>('a' + r.Next() % 26));
    start.append(start.size() < kWrapWindow ? kWrapWindow - start.size() + r.Next() % 20 : 1 + r.Next() % 3, ' ');
    Str255 text = RandomDescription(r, start);
    Reference own = ReferenceWrap(text, LoneFirstWord::kOwnPiece);
    Reference blank = ReferenceWrap(text, LoneFirstWord::kBlankFirstLine);
    ASSERT_EQ(FastWrap(text, LoneFirstWord::kOwnPiece), own) << "[" << text.view() << "]";
    ASSERT_EQ(FastWrap(text, LoneFirstWord::kBlankFirstLine), blank) << "[" << text.view() << "]";
    ASSERT_TRUE(blank.first_line_blank) << "[" << text.view() << "]";
    if (own.pieces != blank.pieces) ++parted;
  }
  // About a fifth re-wrap differently from the word on; in the rest the
  // word is longer than 48 characters or has blanks enough after it, or the
  // pieces happen to come out the same.
  EXPECT_GT(parted, 2000);
}

}  // namespace
}  // namespace door
