#include "door/wrap.h"

namespace door {

// The passes work on the word starts and ends of the description, found in
// one scan: a pass looks at the words that start within the next 49
// characters of what remains, as WordTotal of its first 49 characters does.
WrappedDescription WrapDescription(const Str255& d) {
  WrappedDescription out;
  std::string_view v = d.view();
  uint8_t starts[Str255::kMaxLength], ends[Str255::kMaxLength];
  size_t words = 0;
  bool gap = true;
  for (size_t i = 0; i < v.size(); ++i) {
    bool space = v[i] == ' ';
    if (space != gap) {
      if (gap) {
        starts[words] = static_cast<uint8_t>(i);
      } else {
        ends[words++] = static_cast<uint8_t>(i);
      }
      gap = space;
    }
  }
  if (!gap) ends[words++] = static_cast<uint8_t>(v.size());
  auto add = [&](size_t from, size_t to) {
    out.pieces[out.count++] = {static_cast<uint8_t>(from), static_cast<uint8_t>(to - from)};
  };
  if (words == 0) {
    add(0, 0);
    return out;
  }
  // Leading blanks that fill the first window are passed over.
  size_t base = starts[0] >= kWrapWindow ? starts[0] : 0;  // where what remains begins
  size_t next = 0;                                         // its first word
  for (bool first = true;; first = false) {
    size_t w = 0;
    while (next + w < words && starts[next + w] < base + kWrapWindow) ++w;
    size_t remaining = v.size() - base;
    if (w > 1 && remaining > kWrapWindow - 1) {
      // All but the last word that starts in the window.
      add(starts[next], ends[next + w - 2]);
      next += w - 1;
      base = starts[next];
      continue;
    }
    if (w > 1) {
      add(starts[next], v.size());
      return out;
    }
    // One word starts in the window: it gets its line, the rest goes on.
    if (first) out.first_word_alone = true;
    if (next + 1 == words) {
      add(starts[next], v.size());  // with the blanks after it
      return out;
    }
    add(starts[next], ends[next]);
    ++next;
    base = starts[next];
  }
}

}  // namespace door
