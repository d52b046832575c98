// The number and word helpers on any text.
#include <cstdint>
#include <cstdlib>

#include "door/text.h"
#include "fuzz/fuzz_support.h"

// Takes three control bytes off the input, uses the rest as text, and aborts when a helper's
// result breaks a relation that must hold for any bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  uint8_t a = in.Byte(), b = in.Byte(), mode = in.Byte();
  door::Str255 t = in.Rest();
  int32_t value = door::TextLong(t);
  // A number read back from its own text is the same number.
  if (door::TextLong(door::NumText(value)) != value && value != INT32_MIN) std::abort();
  // The 16-bit reading must be the low half of the 32-bit one: 70000 gives 4464, 40000 gives
  // -25536.
  if (door::TextInt(t) != static_cast<int16_t>(value & 0xFFFF)) std::abort();
  uint8_t words = door::WordTotal(t);
  door::Str255 span = door::WordSpan(a, b, t);
  if (span.length() > t.length()) std::abort();
  if (!span.empty() && span.first() == ' ') std::abort();
  if (door::WordTotal(span) > words) std::abort();
  uint8_t pos = door::WordStartPos(a, b, t);
  if (pos > t.length()) std::abort();
  door::Str255 stripped = door::TextStrip(static_cast<char>(mode), ' ', t);
  if (stripped.length() > t.length()) std::abort();
  // The length must equal the width, 1 to 8, even for a longer number: a = 255 with b = 8 must
  // give one character.
  if (door::ZeroFill(static_cast<int16_t>(a), static_cast<uint8_t>(1 + b % 8)).length() != 1u + b % 8) std::abort();
  if (door::TextUpper(t).length() != t.length()) std::abort();
  return 0;
}
