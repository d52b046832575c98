// Wrapping of a long FILES.BBS description into the pieces that both
// programs show under one another: each piece holds the words that start
// within the next 49 characters but the last of them, and no word is lost.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/str255.h"

namespace door {

inline constexpr uint8_t kWrapWindow = 49;

// What a wrap does when only one word starts within the first window.
enum class LoneFirstWord {
  // The word is the first piece; the wrap goes on from the word after it.
  kOwnPiece,
  // The first line stays blank and the wrap starts again at the word, with
  // the window counted from the word's start.
  kBlankFirstLine,
};

// The pieces, as places in the description they were cut from.
struct WrappedDescription {
  struct Piece {
    uint8_t offset;
    uint8_t length;
  };
  Piece pieces[Str255::kMaxLength / 2 + 1];
  size_t count = 0;
  // The first line holds no piece: every piece goes on a line of its own
  // below it (LoneFirstWord::kBlankFirstLine only).
  bool first_line_blank = false;

  std::string_view Text(std::string_view description, size_t i) const {
    return description.substr(pieces[i].offset, pieces[i].length);
  }
};

// Wraps a description part of more than 48 characters. A part whose first
// 49 characters are all blank is wrapped without those blanks. A lone first
// word is handled as `lone` says; a lone word further on gets its own piece
// and the wrap goes on with the words after it. A part of blanks only gives
// one empty piece.
WrappedDescription WrapDescription(std::string_view description, LoneFirstWord lone);

}  // namespace door
