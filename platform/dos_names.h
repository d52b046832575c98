// DOS 8.3 file names: case folding, validity, short aliases for names DOS
// could not hold, and wildcard matching.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace platform {

// a-z to A-Z; every other byte unchanged.
std::string AsciiUpper(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// True when the name (in any case) is a DOS 8.3 name: 1-8 name characters,
// optionally a dot and 1-3 extension characters, none of them forbidden.
bool IsDosName(std::string_view name);

// Makes the short alias DOS shows for a name it cannot hold (BASE~N.EXT),
// upper case, not in `taken`; the alias is added to `taken`.
std::string MakeShortAlias(std::string_view long_name,
                           std::unordered_set<std::string>& taken);

// DOS wildcard match of an 8.3 name against a pattern with * and ?.
bool MatchesDosPattern(std::string_view pattern, std::string_view name);

}  // namespace platform
