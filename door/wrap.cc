#include "door/wrap.h"

#include "door/text.h"

namespace door {

WrappedDescription WrapDescription(Str255 d) {
  WrappedDescription out;
  if (WordTotal(TextHead(d, kWrapWindow)) == 0) d = TextStrip('L', ' ', d);
  if (d.empty()) {
    out.pieces.emplace_back();
    return out;
  }
  for (bool first = true;; first = false) {
    Str255 head = TextHead(d, kWrapWindow);
    uint8_t w = WordTotal(head);
    if (w > 1 && d.length() > kWrapWindow - 1) {
      out.pieces.push_back(WordSpan(1, static_cast<uint8_t>(w - 1), head));
      d = WordSpan(w, WordTotal(d), d);
      continue;
    }
    if (w > 1) {
      out.pieces.push_back(WordSpan(1, w, d));
      return out;
    }
    // One word starts in the window: it gets its line, the rest goes on.
    if (first) out.first_word_alone = true;
    out.pieces.push_back(WordSpan(1, 1, d));
    d = WordSpan(2, WordTotal(d), d);
    if (d.empty()) return out;
  }
}

}  // namespace door
