// The columns of a listing line on the caller's 80-column screen: the
// file name, then size and date up to the description, which wraps at its
// own width; a comment line is padded to the screen's last column.
#pragma once

#include <cstddef>

namespace door {

inline constexpr size_t kNameColumnWidth = 12;    // a FILES.BBS line's name field
inline constexpr size_t kDescriptionColumn = 32;  // where descriptions and their continuations start
inline constexpr size_t kDescriptionWidth = 48;   // each row of a description
inline constexpr size_t kCommentWidth = 79;       // a comment line, padded

}  // namespace door
