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

// Bit i of the result is set when byte i of `chunk` is a blank.
uint64_t BlankBits(uint64_t chunk) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  uint64_t x = chunk ^ 0x2020202020202020ull;  // blanks become zero bytes
  uint64_t high = ~(((x & kLow7) + kLow7) | x) & ~kLow7;  // top bit of each zero byte
  // Gathers the eight top bits, byte k's to bit k.
  return ((high >> 7) * 0x0102040810204080ull) >> 56;
}

struct WordPlaces {
  PlaceSet starts;  // first character of a word
  PlaceSet ends;    // the place just after a word
};

// Finds every word start and end in one pass over eight characters at a
// time. The places after the text count as blanks, so the last word ends.
WordPlaces FindWords(std::string_view v) {
  alignas(8) unsigned char text[PlaceSet::kPlaces + 8];
  std::memcpy(text, v.data(), v.size());
  std::memset(text + v.size(), ' ', 8);
  // The chunks that hold the text and the place just after it.
  const size_t chunks = v.size() / 8 + 1;
  uint64_t blank[4] = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};
  for (size_t c = 0; c < chunks; ++c) {
    uint64_t chunk;
    std::memcpy(&chunk, text + c * 8, 8);
    if constexpr (std::endian::native == std::endian::big) chunk = __builtin_bswap64(chunk);
    uint64_t bits = BlankBits(chunk) << (c % 8 * 8);
    uint64_t keep = ~(uint64_t{0xFF} << (c % 8 * 8));
    blank[c / 8] = (blank[c / 8] & keep) | bits;
  }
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
WrappedDescription WrapDescription(std::string_view v) {
  WrappedDescription out;
  v = v.substr(0, Str255::kMaxLength);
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
    // One word starts in the window: it gets its line, the rest goes on.
    if (first) out.first_word_alone = true;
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
