// The 8086 registers that the interrupt calls of the door runtime use.
#pragma once

#include <cstdint>

namespace platform {

struct Registers {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  // ES:DI of the block calls: the caller's buffer.
  const uint8_t* es_di = nullptr;

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }

  bool operator==(const Registers&) const = default;
};

// FOSSIL status word bits (function 03h answer in AX).
inline constexpr uint16_t kStatusCarrier = 0x0080;
inline constexpr uint16_t kStatusAlwaysSet = 0x0008;
inline constexpr uint16_t kStatusDataReady = 0x0100;
inline constexpr uint16_t kStatusRoomToSend = 0x2000;
inline constexpr uint16_t kStatusOutputEmpty = 0x4000;

inline constexpr uint16_t kFossilSignature = 0x1954;

}  // namespace platform
