// Fields of the host's binary records: little-endian words and texts with
// a length byte in front of their room.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/str255.h"

namespace door {

inline uint16_t ReadWord(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

inline void PutWord(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// A damaged length byte reads as the field's room.
inline Str255 ReadLengthPrefixed(const uint8_t* field, size_t room) {
  size_t n = std::min<size_t>(field[0], room);
  return Str255(std::string_view(reinterpret_cast<const char*>(field + 1), n));
}

inline void PutLengthPrefixed(uint8_t* field, size_t room, const Str255& text) {
  size_t n = std::min(text.length(), room);
  field[0] = static_cast<uint8_t>(n);
  std::copy_n(text.view().data(), n, field + 1);
}

}  // namespace door
