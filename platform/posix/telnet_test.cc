#include "platform/posix/telnet.h"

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

// What the decoder takes out goes to its listener, whole however the
// reads split it.
class Recorder : public TelnetCommands {
 public:
  void Negotiate(TelnetVerb verb, uint8_t option) override {
    heard += "opt " + std::to_string(static_cast<int>(verb)) + " " + std::to_string(option) + ";";
  }
  void Subnegotiation(uint8_t option, std::string_view data) override {
    heard += "sb " + std::to_string(option) + " " + std::to_string(data.size()) + ":";
    for (char c : data) heard += std::to_string(static_cast<unsigned char>(c)) + ",";
    heard += ";";
  }
  std::string heard;
};

TEST(Telnet, CommandsGoToTheListener) {
  struct Case {
    std::string wire;
    std::string heard;
    std::string data;
  } cases[] = {
      {"a\xff\xfb\x01"
       "b",
       "opt 251 1;", "ab"},
      {"\xff\xfc\x1f\xff\xfd\x00\xff\xfe\x03"s, "opt 252 31;opt 253 0;opt 254 3;", ""},
      {"\xff\xfa\x1f\x00\x50\x00\x25\xff\xf0y"s, "sb 31 4:0,80,0,37,;", "y"},
      // An escaped FFh in a subnegotiation is one byte of it.
      {"\xff\xfa\x1f\x00\xff\xff\x00\x18\xff\xf0"s, "sb 31 4:0,255,0,24,;", ""},
      {"\xff\xf1\xff\xff", "", "\xff"},  // NOP, then data
      // A long one is cut, and the data after it is still data.
      {"\xff\xfa\x18" + std::string(100, 'x') + "\xff\xf0z",
       "sb 24 " + std::to_string(TelnetDecoder::kLongestSubnegotiation) + ":" +
           [] {
             std::string s;
             for (size_t i = 0; i < TelnetDecoder::kLongestSubnegotiation; ++i) s += "120,";
             return s;
           }() +
           ";",
       "z"},
  };
  for (const Case& c : cases) {
    for (size_t piece : {c.wire.size(), size_t{1}}) {
      Recorder r;
      TelnetDecoder d(&r);
      std::string out;
      for (size_t i = 0; i < c.wire.size(); i += piece) d.Decode(std::string_view(c.wire).substr(i, piece), out);
      EXPECT_EQ(r.heard, c.heard) << piece;
      EXPECT_EQ(out, c.data) << piece;
    }
  }
}

// Without BINARY the network's text goes out: a CR that no LF follows is
// CR NUL.
TEST(Telnet, CrWithoutBinaryIsCrNul) {
  EXPECT_EQ(TelnetEncode("a\rb\r\nc\r", false), "a\r\0b\r\nc\r\0"s);
  EXPECT_EQ(TelnetEncode("\r\r\n\xff", false), "\r\0\r\n\xff\xff"s);
  EXPECT_EQ(TelnetEncode("a\rb\r\nc\r", true), "a\rb\r\nc\r");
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
