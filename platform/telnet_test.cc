#include "platform/telnet.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::string_literals;

std::string Decode(const std::string& wire) {
  TelnetDecoder d;
  std::string out;
  d.Decode(wire, out);
  return out;
}

TEST(Telnet, CommandsAndSubnegotiationsAreNoKeys) {
  EXPECT_EQ(Decode("a\xff\xfb\x01"
                   "b"),
            "ab");                                                   // IAC WILL ECHO
  EXPECT_EQ(Decode("\xff\xfd\x03x"), "x");                           // IAC DO SGA
  EXPECT_EQ(Decode("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0y"s), "y");  // NAWS
  EXPECT_EQ(Decode("\xff\xf1z"), "z");                               // IAC NOP
  EXPECT_EQ(Decode("\xff\xff"), "\xff");                             // an escaped FFh is data
  EXPECT_EQ(Decode("\xff\xfa\x18\xff\xff\x01\xff\xf0q"), "q");       // FFh inside a subnegotiation
}

TEST(Telnet, LineEndsArriveAsOneCr) {
  EXPECT_EQ(Decode("5\r\n"), "5\r");
  EXPECT_EQ(Decode(std::string("5\r\0", 3)), "5\r");
  EXPECT_EQ(Decode("\r\r\n"), "\r\r");
  EXPECT_EQ(Decode("\rx"), "\rx");
}

TEST(Telnet, StateCarriesOverBetweenReads) {
  TelnetDecoder d;
  std::string out;
  for (char c :
       "a\xff\xfa\x1f\x00\x50\xff\xf0"
       "b\r\n\xff\xff"s)
    d.Decode(std::string(1, c), out);
  EXPECT_EQ(out, "ab\r\xff");
}

TEST(Telnet, DataFitsInRoomForTheWireBytes) {
  // Commands and line ends only ever take bytes away.
  TelnetDecoder d;
  std::string wire =
      "a\xff\xff\xff\xfb\x01"
      "b\r\n\xff";
  std::string out(wire.size(), '\0');
  size_t n = d.Decode(wire, std::span<char>(out));
  EXPECT_EQ(out.substr(0, n),
            "a\xff"
            "b\r");
  // The IAC at the end of the read is part of the next one.
  n = d.Decode("\xf1z", std::span<char>(out).first(2));
  EXPECT_EQ(out.substr(0, n), "z");
}

TEST(Telnet, EveryFfSentIsDoubled) {
  EXPECT_EQ(TelnetEncode("a\xff"
                         "b\xff\xff"),
            "a\xff\xff"
            "b\xff\xff\xff\xff");
  EXPECT_EQ(TelnetEncode("plain"), "plain");
}

}  // namespace
}  // namespace platform
