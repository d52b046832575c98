/*
 * Picks the termios speed nearest by ratio to a requested rate, with a binary search over a fixed
 * table and one comparison of the two neighbours.
 */
#include "platform/posix/serial_speed.h"

#include <algorithm>
#include <array>

namespace platform {
namespace {

// Must stay in ascending order: the binary search needs it, and the first and last entries serve
// as the limits.
constexpr std::array<SerialSpeed, 30> kSpeeds{{
    {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},         {B150, 150},
    {B200, 200},         {B300, 300},         {B600, 600},         {B1200, 1200},       {B1800, 1800},
    {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},     {B38400, 38400},
    {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
    {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000},
    {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
}};

}  // namespace

std::optional<SerialSpeed> NearestSerialSpeed(uint32_t bits_per_second) {
  if (bits_per_second == 0) return std::nullopt;
  const auto* above = std::lower_bound(kSpeeds.begin(), kSpeeds.end(), bits_per_second,
                                       [](const SerialSpeed& s, uint32_t bps) { return s.bits_per_second < bps; });
  if (above == kSpeeds.begin()) return *above;
  if (above == kSpeeds.end()) return kSpeeds.back();
  // Exists, since the first entry has already returned.
  const auto* below = above - 1;
  // By ratio: t/below against above/t, compared as t*t against below*above.
  uint64_t t = bits_per_second;
  // 64 bits, as 4000000 squared overflows 32. For 14400, 207360000 > 184320000 gives 19200; an
  // exact match also passes and picks itself.
  return t * t > uint64_t{below->bits_per_second} * above->bits_per_second ? *above : *below;
}

}  // namespace platform
