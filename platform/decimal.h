// Whole numbers written in decimal, as options, settings and drop files
// give them: digits only, no sign and no blanks, within bounds. The one
// reader of such numbers; the text helpers' TextInt and TextLong keep the
// rules of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace platform {

struct DecimalBounds {
  uint64_t least = 0;
  uint64_t most = std::numeric_limits<uint64_t>::max();
  // Leading zeros count: a field of at most this many characters.
  size_t max_digits = std::numeric_limits<size_t>::max();
};

// The number `text` writes, or nothing when it is empty, holds anything but
// the digits 0-9, has more digits than allowed, or lies outside the bounds
// (however many digits it has: no overflow).
constexpr std::optional<uint64_t> ParseDecimal(std::string_view text, DecimalBounds bounds = {}) {
  if (text.empty() || text.size() > bounds.max_digits) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<uint64_t>(c - '0');
    if (digit > bounds.most || value > (bounds.most - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value < bounds.least) return std::nullopt;
  return value;
}

// The same for a number that fits an int, from `least` to `most`.
constexpr std::optional<int> ParseDecimalInt(std::string_view text, int least, int most,
                                             size_t max_digits = std::numeric_limits<size_t>::max()) {
  if (least < 0 || most < least) return std::nullopt;
  auto value = ParseDecimal(text, {static_cast<uint64_t>(least), static_cast<uint64_t>(most), max_digits});
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

}  // namespace platform
