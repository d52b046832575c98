// The speeds a Linux serial device can be set to, and the one of them
// nearest to any speed a host names.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>

namespace platform {

struct SerialSpeed {
  speed_t code;  // the termios constant (B9600, ...)
  uint32_t bits_per_second;
};

// The termios speed nearest to `bits_per_second` by ratio, as speeds are
// stepped (14400 is nearer 19200 than 9600); of two equally near, the
// lower. Below the slowest, the slowest; above the fastest, the fastest.
// 0 names no speed: nothing (B0 would hang the line up).
std::optional<SerialSpeed> NearestSerialSpeed(uint32_t bits_per_second);

}  // namespace platform
