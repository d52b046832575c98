// Four flag bytes (a caller's, or those an area asks for) as a sysop
// writes them, on the command line and in tolvex-areas' text: eight
// characters a byte, X (or x) set and - clear, flag 1 (the least
// significant bit) first; the four bytes apart, or all 32 together.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace door {

inline constexpr size_t kFlagBytes = 4;
using FlagBytes = std::array<uint8_t, kFlagBytes>;

// Nothing when the text is of neither form.
std::optional<FlagBytes> ParseFlagsText(std::string_view text);
// The four bytes apart: "X------- -------- -------- --------".
std::string FlagsText(const FlagBytes& flags);

}  // namespace door
