#include "door/wrap.h"

#include <bit>
#include <cstring>

namespace door {
namespace {

// One bit for each of the 256 places of a description.
struct PlaceSet {
  static constexpr int kPlaces = 256;
  uint64_t words[4] = {};

  // The first place at or after `from` in the set; kPlaces when none is.
  int NextFrom(int from) const {
    for (int w = from >> 6; w < 4; ++w) {
      uint64_t bits = words[w];
      if (w == from >> 6) bits &= ~uint64_t{0} << (from & 63);
      if (bits) return w * 64 + std::countr_zero(bits);
    }
    return kPlaces;
  }
  // The last place before `before` in the set; -1 when none is.
  int LastBefore(int before) const {
    if (before > kPlaces) before = kPlaces;
    for (int w = (before - 1) >> 6; w >= 0; --w) {
      uint64_t bits = words[w];
      if (w == (before - 1) >> 6 && (before & 63) != 0) bits &= (uint64_t{1} << (before & 63)) - 1;
      if (bits) return w * 64 + 63 - std::countl_zero(bits);
    }
    return -1;
  }
  // Whether the set holds more than one place in [from, to).
  bool SeveralIn(int from, int to) const {
    int first = NextFrom(from);
    return first < to && NextFrom(first + 1) < to;
  }
};

struct WordPlaces {
  PlaceSet starts;  // first character of a word
  PlaceSet ends;    // the place just after a word
};

// The blanks among the 16 characters at `p`, one bit each.
uint64_t BlankBits16(const unsigned char* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= uint64_t{p[i] == ' '} << i;
  return bits;
}

// Finds every word start and end in one pass over sixteen characters at a
// time. The places after the text count as blanks, so the last word ends.
WordPlaces FindWords(std::string_view v) {
  unsigned char text[PlaceSet::kPlaces + 16];
  std::memcpy(text, v.data(), v.size());
  std::memset(text + v.size(), ' ', 16);
  // The chunks that hold the text and the place just after it; every
  // place after them is blank.
  const size_t chunks = v.size() / 16 + 1;
  uint64_t blank[4] = {};
  for (size_t c = 0; c < chunks; ++c) blank[c / 4] |= BlankBits16(text + c * 16) << (c % 4 * 16);
  for (size_t c = chunks; c < 16; ++c) blank[c / 4] |= uint64_t{0xFFFF} << (c % 4 * 16);
  WordPlaces out;
  uint64_t carry = 1;  // before the text there is a blank
  for (int w = 0; w < 4; ++w) {
    uint64_t before = (blank[w] << 1) | carry;  // bit i: place i - 1 is blank
    out.starts.words[w] = ~blank[w] & before;
    out.ends.words[w] = blank[w] & ~before;
    carry = blank[w] >> 63;
  }
  return out;
}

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
  WordPlaces words = FindWords(v);
  int word = words.starts.NextFrom(0);  // the first word of what remains
  if (word >= size) {
    add(0, 0);
    return out;
  }
  // Leading blanks that fill the first window are passed over.
  int base = word >= kWrapWindow ? word : 0;  // where what remains begins
  for (bool first = true;; first = false) {
    int window_end = base + kWrapWindow;
    if (words.starts.SeveralIn(word, window_end)) {
      if (size - base > kWrapWindow - 1) {
        // All but the last word that starts in the window.
        int last = words.starts.LastBefore(window_end);
        add(word, words.ends.LastBefore(last));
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
    int following = words.starts.NextFrom(word + 1);
    if (following >= size) {
      add(word, size);  // with the blanks after it
      return out;
    }
    add(word, words.ends.NextFrom(word + 1));
    word = base = following;
  }
}

}  // namespace door
