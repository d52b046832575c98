// Text helpers: pure operations that cut, clean, split and convert texts.
#pragma once

#include <cstdint>

#include "door/str255.h"

namespace door {

Str255 TextHead(const Str255& text, uint8_t n);
Str255 TextTail(const Str255& text, uint8_t n);
Str255 TextUpper(const Str255& text);
// Mode L, R, B (both ends) or A (everywhere), in either case; any other
// mode gives the text back.
Str255 TextStrip(char mode, char c, const Str255& text);
uint8_t WordTotal(const Str255& text);
Str255 WordSpan(uint8_t first, uint8_t count, const Str255& text);
uint8_t WordStartPos(uint8_t start, uint8_t n, const Str255& text);
Str255 NumText(int64_t value);
int16_t TextInt(const Str255& text);
int32_t TextLong(const Str255& text);
Str255 ZeroFill(int16_t value, uint8_t width);

// The text with spaces appended up to `width` characters.
Str255 PadRight(const Str255& text, size_t width);

}  // namespace door
