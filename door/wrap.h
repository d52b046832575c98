// Wrapping of a long FILES.BBS description into the pieces that both
// programs show under one another: each piece holds the words that start
// within the next 49 characters but the last of them, and no word is lost.
#pragma once

#include <vector>

#include "door/str255.h"

namespace door {

inline constexpr uint8_t kWrapWindow = 49;

struct WrappedDescription {
  std::vector<Str255> pieces;
  // Only one word started within the first window, so it stands alone in
  // the first piece.
  bool first_word_alone = false;
};

// Wraps a description part of more than 48 characters. A part whose first
// 49 characters are all blank is wrapped without those blanks; a lone word
// gets its own piece and the wrap goes on with the words after it.
WrappedDescription WrapDescription(Str255 description);

}  // namespace door
