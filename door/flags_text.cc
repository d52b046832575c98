/*
 * Turns flag text into four bytes and back, lowest bit first in both directions. Parsing splits
 * the text at blanks, joins the groups into one run of 32 characters and then sets bits by
 * position.
 */
#include "door/flags_text.h"

#include <vector>

namespace door {
namespace {

constexpr char kSet = 'X';
constexpr char kClear = '-';
constexpr size_t kFlagsPerByte = 8;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<FlagBytes> ParseFlagsText(std::string_view text) {
  // Four groups of eight apart, or all 32 together.
  std::vector<std::string_view> groups;
  size_t at = 0;
  while (at < text.size()) {
    if (IsBlank(text[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    groups.push_back(text.substr(at, end - at));
    at = end;
  }
  std::string all;
  // Each group is measured by itself, so groups of 7, 9, 8 and 8 are refused though they add up to
  // 32. Empty or blank text has no groups and is refused below.
  if (groups.size() == kFlagBytes) {
    for (auto g : groups) {
      if (g.size() != kFlagsPerByte) return std::nullopt;
      all += g;
    }
  } else if (groups.size() == 1 && groups[0].size() == kFlagBytes * kFlagsPerByte) {
    all = groups[0];
  } else {
    return std::nullopt;
  }
  FlagBytes flags{};
  for (size_t i = 0; i < all.size(); ++i) {
    char c = all[i];
    if (c == kSet || c == 'x') {
      // Character 10 falls in byte 1, bit 2, and adds the value 4.
      flags[i / kFlagsPerByte] = static_cast<uint8_t>(flags[i / kFlagsPerByte] | 1u << (i % kFlagsPerByte));
    } else if (c != kClear) {
      return std::nullopt;
    }
  }
  return flags;
}

std::string FlagsText(const FlagBytes& flags) {
  std::string out;
  for (size_t k = 0; k < kFlagBytes; ++k) {
    if (k > 0) out += ' ';
    for (size_t bit = 0; bit < kFlagsPerByte; ++bit) out += (flags[k] >> bit & 1) ? kSet : kClear;
  }
  return out;
}

}  // namespace door
