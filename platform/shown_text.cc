/*
 * Replaces the controls in a text by '?' and copies the rest. PrintableText goes through the text
 * from the front and, at a byte of 80h or more, asks Utf8SequenceAt whether a whole sequence
 * stands there, to take it as one. QuotedText cuts the text first and then passes the piece
 * through PrintableText.
 */
#include "platform/shown_text.h"

namespace platform {
namespace {

constexpr char kShownControl = '?';

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of `text`, 0
// when it starts with none.
size_t Utf8SequenceAt(std::string_view text) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // Read before any length check, so `text` must not be empty.
  unsigned char lead = b(0);
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if (!IsContinuation(b(i))) return 0;
  }
  // No overlong form, no surrogate, nothing beyond U+10FFFF.
  if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) > 0x9F) || (lead == 0xF0 && b(1) < 0x90) ||
      (lead == 0xF4 && b(1) > 0x8F)) {
    // E0 80 9B, for example, has three bytes of the right shape but ends here, as 80h is below
    // A0h.
    return 0;
  }
  return length;
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    auto b = static_cast<unsigned char>(text.front());
    if (b < 0x80) {
      out += b < 0x20 || b == 0x7F ? kShownControl : text.front();
      text.remove_prefix(1);
      continue;
    }
    size_t length = Utf8SequenceAt(text);
    if (length == 0) {
      // Just this byte is used up, and the next is tried afresh: E2 82 at the end gives E2, then
      // '?' for 82.
      out += b <= 0x9F ? kShownControl : text.front();
      text.remove_prefix(1);
      continue;
    }
    // U+0080 to U+009F are the C1 controls.
    bool c1 = b == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F;
    if (c1) {
      out += kShownControl;
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string QuotedText(std::string_view text, size_t shown) {
  // `shown` counts bytes before replacement, so the cut can split a UTF-8 sequence, whose
  // remaining bytes are then judged singly.
  std::string out = "'" + PrintableText(text.substr(0, shown));
  if (text.size() > shown) out += "...";
  return out + "'";
}

}  // namespace platform
