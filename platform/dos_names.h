// DOS 8.3 file names: case folding, validity, short aliases for names DOS
// could not hold, and wildcard matching.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/ascii.h"

namespace platform {

// Equal with a-z taken as A-Z; every other byte as it is.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// True when the name (in any case) is a DOS 8.3 name: 1-8 name characters,
// optionally a dot and 1-3 extension characters, none of them forbidden.
bool IsDosName(std::string_view name);

// The names of one directory that an alias must not take, and for each
// alias stem the first number that may still be free.
struct AliasNames {
  std::unordered_set<std::string> taken;
  std::unordered_map<std::string, unsigned long> next_number;
};

// Makes the short alias DOS shows for a name it cannot hold (BASE~N.EXT),
// upper case, not taken; the alias is added to the taken names. The
// lowest free N is found without trying again the numbers already taken,
// so a directory of many like names gets its aliases in linear time.
std::string MakeShortAlias(std::string_view long_name, AliasNames& names);

// DOS wildcard match of an 8.3 name against a pattern with * and ?.
bool MatchesDosPattern(std::string_view pattern, std::string_view name);
// Whether the pattern matches every name, "." and ".." too.
inline bool MatchesEveryName(std::string_view pattern) { return pattern == "*.*"; }

}  // namespace platform
