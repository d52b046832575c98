#include "platform/dos_names.h"

#include <array>
#include <string_view>

namespace platform {
namespace {

constexpr std::array<bool, 256> ForbiddenTable() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[static_cast<size_t>(c)] = true;
  t[0x7F] = true;
  for (char c : std::string_view(" \"*+,./:;<=>?[\\]|")) t[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr std::array<bool, 256> kForbidden = ForbiddenTable();

bool IsForbiddenChar(unsigned char c) { return kForbidden[c]; }

// A name split for wildcard matching: 8 name and 3 extension positions,
// padded with spaces.
struct FcbName {
  std::array<char, 11> chars;
};

FcbName ToFcb(std::string_view name, bool expand_stars) {
  FcbName fcb;
  fcb.chars.fill(' ');
  size_t dot = name.rfind('.');
  std::string_view base = name;
  std::string_view ext;
  if (name == "." || name == "..") {
    dot = std::string_view::npos;
  } else if (dot != std::string_view::npos) {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
  auto fill = [&](std::string_view part, size_t offset, size_t width) {
    for (size_t i = 0; i < width && i < part.size(); ++i) {
      char c = part[i];
      if (expand_stars && c == '*') {
        for (size_t j = i; j < width; ++j) fcb.chars[offset + j] = '?';
        return;
      }
      fcb.chars[offset + i] = c;
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return fcb;
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

bool IsDosName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext;
  if (dot != std::string_view::npos) {
    ext = name.substr(dot + 1);
    if (ext.empty() || ext.size() > 3) return false;
  }
  if (base.empty() || base.size() > 8) return false;
  for (unsigned char c : base) {
    if (IsForbiddenChar(c)) return false;
  }
  for (unsigned char c : ext) {
    if (IsForbiddenChar(c)) return false;
  }
  return true;
}

std::string MakeShortAlias(std::string_view long_name, AliasNames& names) {
  // The extension is what follows the last dot, unless the name starts
  // with its only dot.
  size_t dot = long_name.rfind('.');
  if (dot == 0) dot = std::string_view::npos;
  auto clean = [](std::string_view part) {
    std::string out;
    for (unsigned char c : part) {
      if (c == ' ' || c == '.') continue;
      out.push_back(IsForbiddenChar(c) ? '_' : static_cast<char>(c));
    }
    return AsciiUpper(out);
  };
  std::string base = clean(long_name.substr(0, dot));
  std::string ext = dot == std::string_view::npos ? "" : clean(long_name.substr(dot + 1));
  if (ext.size() > 3) ext.resize(3);
  if (base.empty()) base = "_";
  // Every alias of a name depends on only the first six characters of its
  // base and on its extension: names alike in those share one count.
  unsigned long& n = names.next_number[base.substr(0, 6) + "." + ext];
  if (n == 0) n = 1;
  for (;; ++n) {
    std::string tail = "~" + std::to_string(n);
    std::string alias = base.substr(0, 8 - tail.size()) + tail;
    if (!ext.empty()) alias += "." + ext;
    if (names.taken.insert(alias).second) {
      ++n;
      return alias;
    }
  }
}

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  if (MatchesEveryName(pattern)) return true;
  FcbName want = ToFcb(AsciiUpper(pattern), /*expand_stars=*/true);
  FcbName have = ToFcb(AsciiUpper(name), /*expand_stars=*/false);
  if (name == "." || name == "..") {
    // Only a pattern that spells them, or matches every name, finds them.
    return AsciiUpper(pattern) == name;
  }
  for (size_t i = 0; i < want.chars.size(); ++i) {
    if (want.chars[i] == '?') continue;
    if (want.chars[i] != have.chars[i]) return false;
  }
  return true;
}

}  // namespace platform
