#include "door/wrap.h"

#include <algorithm>

namespace door {
namespace {

// The places of a description's word starts and word ends (the place just
// after a word), looked for from a place on or back from one. The places
// after the text count as blanks, so the last word ends; kNone stands
// past every window, as no word start does.
class WordPlaces {
 public:
  static constexpr int kNone = Str255::kMaxLength + 1;

  explicit WordPlaces(std::string_view text) : text_(text), size_(static_cast<int>(text.size())) {}

  int NextStart(int from) const { return NextFrom(from, &WordPlaces::StartsWord); }
  int NextEnd(int from) const { return NextFrom(from, &WordPlaces::EndsWord); }
  int LastStartBefore(int before) const { return LastBefore(before, &WordPlaces::StartsWord); }
  int LastEndBefore(int before) const { return LastBefore(before, &WordPlaces::EndsWord); }
  // Whether more than one word starts in [from, to).
  bool SeveralStartIn(int from, int to) const {
    int first = NextStart(from);
    return first < to && NextStart(first + 1) < to;
  }

 private:
  using Test = bool (WordPlaces::*)(int) const;

  bool Blank(int i) const { return i < 0 || i >= size_ || text_[static_cast<size_t>(i)] == ' '; }
  bool StartsWord(int i) const { return !Blank(i) && Blank(i - 1); }
  bool EndsWord(int i) const { return Blank(i) && !Blank(i - 1); }
  int NextFrom(int from, Test test) const {
    for (int i = from; i <= size_; ++i) {
      if ((this->*test)(i)) return i;
    }
    return kNone;
  }
  int LastBefore(int before, Test test) const {
    for (int i = std::min(before, size_ + 1) - 1; i >= 0; --i) {
      if ((this->*test)(i)) return i;
    }
    return -1;
  }

  std::string_view text_;
  int size_;
};

}  // namespace

// Each pass looks at the words that start within the next 49 characters of
// what remains, as WordTotal of its first 49 characters does.
WrappedDescription WrapDescription(std::string_view description, LoneFirstWord lone) {
  WrappedDescription out;
  std::string_view v = description.substr(0, Str255::kMaxLength);
  const int size = static_cast<int>(v.size());
  auto add = [&](int from, int to) {
    out.pieces[out.count++] = {static_cast<uint8_t>(from), static_cast<uint8_t>(to - from)};
  };
  const WordPlaces words(v);
  int word = words.NextStart(0);  // the first word of what remains
  if (word >= size) {
    add(0, 0);
    return out;
  }
  // Leading blanks that fill the first window are passed over.
  int base = word >= kWrapWindow ? word : 0;  // where what remains begins
  for (bool first = true;; first = false) {
    int window_end = base + kWrapWindow;
    if (words.SeveralStartIn(word, window_end)) {
      if (size - base > kWrapWindow - 1) {
        // All but the last word that starts in the window.
        int last = words.LastStartBefore(window_end);
        add(word, words.LastEndBefore(last));
        word = base = last;
        continue;
      }
      add(word, size);
      return out;
    }
    if (first && lone == LoneFirstWord::kBlankFirstLine) {
      // The next pass looks at the window that starts with the word.
      out.first_line_blank = true;
      base = word;
      continue;
    }
    // One word starts in the window: it gets its line, the rest goes on.
    int following = words.NextStart(word + 1);
    if (following >= size) {
      add(word, size);  // with the blanks after it
      return out;
    }
    add(word, words.NextEnd(word + 1));
    word = base = following;
  }
}

}  // namespace door
