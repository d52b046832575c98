// One record of FILES.RA, the host's list of file areas, as the scanner
// reads it and tolvex-areas writes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "door/str255.h"

namespace scanner {

// The layout of a FILES.RA record, as far as the scanner reads it: a name
// and a path each as a length byte and room for that many characters, the
// list security (16 bits, low byte first) and four list flag bytes.
inline constexpr size_t kFileAreaRecordSize = 126;
inline constexpr size_t kAreaNameOffset = 0;
inline constexpr size_t kAreaNameRoom = 31;
inline constexpr size_t kAreaPathOffset = 32;
inline constexpr size_t kAreaPathRoom = 81;
inline constexpr size_t kListSecurityOffset = 114;
inline constexpr size_t kListFlagsOffset = 116;
inline constexpr size_t kListFlagBytes = 4;

struct FileAreaRecord {
  door::Str255 AreaName;
  door::Str255 AreaPath;
  uint16_t ListSecurity = 0;
  std::array<uint8_t, kListFlagBytes> ListFlags{};

  bool operator==(const FileAreaRecord& other) const = default;
};

// `record` holds kFileAreaRecordSize bytes. A length byte beyond its
// field's room reads as the room.
FileAreaRecord DecodeFileAreaRecord(const uint8_t* record);
// The record that decodes to `area`: texts cut to their room, every byte
// the scanner does not read zero.
std::array<uint8_t, kFileAreaRecordSize> EncodeFileAreaRecord(const FileAreaRecord& area);

}  // namespace scanner
