// Text helpers: pure operations that cut, clean, split and convert texts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "door/str255.h"

namespace door {

Str255 TextHead(const Str255& text, uint8_t n);
Str255 TextTail(const Str255& text, uint8_t n);
Str255 TextUpper(const Str255& text);
// Mode L, R, B (both ends) or A (everywhere), in either case; any other
// mode gives the text back.
Str255 TextStrip(char mode, char c, const Str255& text);
// The text without the `c`s at either end, in place.
std::string_view StripBothEnds(char c, std::string_view text);
uint8_t WordTotal(const Str255& text);
Str255 WordSpan(uint8_t first, uint8_t count, const Str255& text);
uint8_t WordStartPos(uint8_t start, uint8_t n, const Str255& text);
Str255 NumText(int64_t value);
int16_t TextInt(const Str255& text);
int32_t TextLong(const Str255& text);
Str255 ZeroFill(int16_t value, uint8_t width);

// The text with spaces appended up to `width` characters.
Str255 PadRight(const Str255& text, size_t width);

// The blanks that fill a text of `length` characters out to `width` (at
// most 255), as a view: padding that is written out need not be built.
inline std::string_view Blanks(size_t width, size_t length = 0) {
  static constexpr char kBlankRun[Str255::kMaxLength + 1] =
      "                                                                "
      "                                                                "
      "                                                                "
      "                                                               ";
  width = std::min(width, Str255::kMaxLength);
  return length < width ? std::string_view(kBlankRun, width - length) : std::string_view();
}

}  // namespace door
