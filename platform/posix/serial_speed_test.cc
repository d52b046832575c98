/*
 * Checks the choice of speed through a table of requests, each with the termios code and rate
 * expected back. The cases cover exact speeds, both ends of the range and the turning point
 * between two neighbours; zero is tested apart, as it yields no speed.
 */
#include "platform/posix/serial_speed.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(NearestSerialSpeed, ByRatio) {
  struct Case {
    uint32_t asked;
    speed_t code;
    uint32_t set;
  };
  const Case cases[] = {
      {300, B300, 300},
      {1200, B1200, 1200},
      {19200, B19200, 19200},
      {38400, B38400, 38400},
      {57600, B57600, 57600},
      {115200, B115200, 115200},
      {4000000, B4000000, 4000000},
      {1, B50, 50},  // below the slowest
      {49, B50, 50},
      {4294967295u, B4000000, 4000000},  // above the fastest
      {14400, B19200, 19200},            // 19200/14400 = 1.33 < 14400/9600 = 1.5
      {28800, B38400, 38400},
      {33600, B38400, 38400},
      {56000, B57600, 57600},
      {13000, B9600, 9600},  // 13000/9600 = 1.35 < 19200/13000 = 1.48
      {13576, B9600, 9600},  // 13576^2 < 9600 * 19200: the lower still
      {13577, B19200, 19200},
      {76800, B57600, 57600},
      {500001, B500000, 500000},
  };
  // The request is streamed into each check, so a failure names its case.
  for (const Case& c : cases) {
    std::optional<SerialSpeed> s = NearestSerialSpeed(c.asked);
    // Ends the test here on an empty result, which the next lines would dereference.
    ASSERT_TRUE(s.has_value()) << c.asked;
    EXPECT_EQ(s->code, c.code) << c.asked;
    EXPECT_EQ(s->bits_per_second, c.set) << c.asked;
  }
  EXPECT_FALSE(NearestSerialSpeed(0).has_value());  // never B0, which hangs up
}

}  // namespace
}  // namespace platform
