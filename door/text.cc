/*
 * Cuts, splits and converts texts without changing the input. Word positions count from 1 and 0
 * means not found, a convention that WordSpan relies on when it calls WordStartPos. TextInt goes
 * through TextLong and that through ParseNumber, so a text that is no number becomes 0 in both.
 */
#include "door/text.h"

#include <cstdio>

#include "platform/ascii.h"

namespace door {

Str255 TextHead(const Str255& text, uint8_t n) {
  if (n >= text.length()) return text;
  return Str255(text.view().substr(0, n));
}

Str255 TextTail(const Str255& text, uint8_t n) {
  if (n >= text.length()) return text;
  return Str255(text.view().substr(text.length() - n));
}

Str255 TextUpper(const Str255& text) {
  Str255 out = text;
  char* c = out.data();
  for (size_t i = 0; i < out.length(); ++i) c[i] = platform::AsciiUpper(c[i]);
  return out;
}

namespace {
std::string_view StripFront(char c, std::string_view text) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  return text;
}
std::string_view StripBack(char c, std::string_view text) {
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}
}  // namespace

// The result is a view into the caller's text and must not outlive it.
std::string_view StripBothEnds(char c, std::string_view text) { return StripBack(c, StripFront(c, text)); }

Str255 TextStrip(char mode, char c, const Str255& text) {
  mode = platform::AsciiUpper(mode);
  std::string_view v = text.view();
  switch (mode) {
    case 'L': return StripFront(c, v);
    case 'R': return StripBack(c, v);
    case 'B': return StripBothEnds(c, v);
    case 'A': {
      Str255 out;
      for (char x : v) {
        if (x != c) out += x;
      }
      return out;
    }
    default: return text;
  }
}

uint8_t WordStartPos(uint8_t start, uint8_t n, const Str255& text) {
  if (start < 1) start = 1;
  if (text.empty() || n == 0 || start > text.length()) return 0;
  std::string_view v = text.view();
  // Starting as if in a gap makes a start inside a word count as a word start: from 4 in "  abcd"
  // the first word is at 4.
  bool in_gap = true;
  uint8_t count = 0;
  for (size_t i = start - 1; i < v.size(); ++i) {
    bool space = v[i] == ' ';
    if (!space && in_gap && ++count == n) return static_cast<uint8_t>(i + 1);
    in_gap = space;
  }
  return 0;
}

uint8_t WordTotal(const Str255& text) {
  std::string_view v = text.view();
  bool in_gap = true;
  unsigned count = 0;
  for (char c : v) {
    bool space = c == ' ';
    count += !space && in_gap;
    in_gap = space;
  }
  // At most 128 words fit in 255 characters, so the count fits the result.
  return static_cast<uint8_t>(count);
}

Str255 WordSpan(uint8_t first, uint8_t count, const Str255& text) {
  if (text.empty()) return {};
  uint8_t b = WordStartPos(1, first, text);
  if (b == 0 || count == 0) return {};
  // Looks for the word after the span, with the word at b counted as the first. A count of 255
  // wraps to 0 here, which finds no word, so the span runs to the end of the text.
  uint8_t e = WordStartPos(b, static_cast<uint8_t>(count + 1), text);
  size_t end;  // last position of the span
  if (e != 0) {
    end = e - 1;
    while (end > b && text.at(end) == ' ') --end;
  } else {
    // With no word after the span, trailing spaces stay in it; before a following word they are
    // trimmed.
    end = text.length();
  }
  return Str255(text.view().substr(b - 1, end - b + 1));
}

Str255 NumText(int64_t value) {
  // Digits are written from the back of the buffer; the longest value takes 20 characters with its
  // sign.
  char buf[24];
  char* end = buf + sizeof buf;
  char* p = end;
  // Negating as unsigned also covers the smallest int64_t, whose positive counterpart does not fit
  // the signed type.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) *--p = '-';
  return std::string_view(p, static_cast<size_t>(end - p));
}

namespace {

// Reads a number as the DOS run-time library did: leading spaces, a sign,
// decimal digits or "$" and hex digits, nothing after. Nothing on error.
bool ParseNumber(const Str255& text, int32_t& result) {
  std::string_view v = text.view();
  if (v.empty()) return false;
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  bool negative = false;
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  if (v.empty()) return false;
  uint64_t magnitude = 0;
  if (v.front() == '$') {
    v.remove_prefix(1);
    if (v.empty()) return false;
    for (char c : v) {
      int digit = platform::HexDigitValue(c);
      if (digit < 0) return false;
      magnitude = magnitude * 16 + static_cast<uint64_t>(digit);
      // Checking after each digit keeps a long run of digits from overflowing the 64-bit
      // magnitude.
      if (magnitude > 0xFFFFFFFFull) return false;
    }
    uint32_t bits = static_cast<uint32_t>(magnitude);
    // Hex digits give a 32-bit pattern, not a magnitude: "$FFFFFFFF" becomes -1 and "-$10" becomes
    // -16.
    if (negative) bits = 0u - bits;
    result = static_cast<int32_t>(bits);
    return true;
  }
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    // The limit applies before the sign, so "-2147483648" is refused as well.
    if (magnitude > 2147483647ull) return false;
  }
  int32_t value = static_cast<int32_t>(magnitude);
  result = negative ? -value : value;
  return true;
}

}  // namespace

int32_t TextLong(const Str255& text) {
  int32_t value = 0;
  return ParseNumber(text, value) ? value : 0;
}

int16_t TextInt(const Str255& text) {
  // Keeps the low 16 bits: 40000 is 0x9C40, which reads as -25536.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(TextLong(text)) & 0xFFFF));
}

Str255 ZeroFill(int16_t value, uint8_t width) {
  Str255 out;
  out.Append(width, '0');
  int v = value < 0 ? -value : value;
  // Fills from the last digit, so higher digits that do not fit are lost and the sign is not
  // shown: 123 in width 2 gives "23".
  for (size_t i = width; i > 0; --i) {
    out.data()[i - 1] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return out;
}

Str255 PadRight(const Str255& text, size_t width) {
  Str255 out = text;
  // The comparison guards the unsigned subtraction; Append stops at 255 characters whatever the
  // width.
  if (out.length() < width) out.Append(width - out.length(), ' ');
  return out;
}

}  // namespace door
