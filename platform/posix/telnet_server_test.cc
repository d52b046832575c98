#include "platform/posix/telnet_server.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

using namespace std::string_literals;

constexpr char kIac = '\xff', kWill = '\xfb', kWont = '\xfc', kDo = '\xfd', kDont = '\xfe';
constexpr char kBinary = '\x00', kEcho = '\x01', kSga = '\x03', kNaws = '\x1f';

std::string Cmd(char verb, char option) { return {kIac, verb, option}; }

std::string Naws(int columns, int rows) {
  std::string data = {static_cast<char>(columns >> 8), static_cast<char>(columns & 0xFF), static_cast<char>(rows >> 8),
                      static_cast<char>(rows & 0xFF)};
  std::string escaped;
  for (char c : data) {
    escaped += c;
    if (c == kIac) escaped += c;
  }
  return "\xff\xfa\x1f"s + escaped + "\xff\xf0"s;
}

// The client's whole answer to every offer, agreeing.
std::string AgreesToAll() {
  return Cmd(kDo, kEcho) + Cmd(kDo, kSga) + Cmd(kWill, kSga) + Cmd(kDo, kBinary) + Cmd(kWill, kBinary) +
         Cmd(kWill, kNaws);
}

TEST(TelnetServerOptions, OffersBeforeAnything) {
  EXPECT_EQ(TelnetServerOptions::Offers(), Cmd(kWill, kEcho) + Cmd(kWill, kSga) + Cmd(kDo, kSga) + Cmd(kWill, kBinary) +
                                               Cmd(kDo, kBinary) + Cmd(kDo, kNaws));
}

// What a client says, what the door answers, and where the session stands.
TEST(TelnetServerOptions, AnswersAndTheSessionSettled) {
  struct Case {
    const char* name;
    std::string client;
    std::string replies;
    bool settled;
    bool binary;
    std::optional<uint16_t> rows;
  } cases[] = {
      {"nothing yet", "", "", false, false, std::nullopt},
      {"agrees, no size yet", AgreesToAll(), "", false, true, std::nullopt},
      {"agrees and gives its size", AgreesToAll() + Naws(80, 37), "", true, true, 37},
      {"a size of 255 rows, escaped", AgreesToAll() + Naws(80, 255), "", true, true, 255},
      {"a size of 0 rows tells none", AgreesToAll() + Naws(80, 0), "", true, true, std::nullopt},
      {"later sizes are not taken", AgreesToAll() + Naws(80, 37) + Naws(132, 50), "", true, true, 37},
      {"refuses everything",
       Cmd(kDont, kEcho) + Cmd(kDont, kSga) + Cmd(kWont, kSga) + Cmd(kDont, kBinary) + Cmd(kWont, kBinary) +
           Cmd(kWont, kNaws),
       "", true, false, std::nullopt},
      // Binary only from the client to the door: the door's CR stays CR NUL.
      {"binary one way",
       Cmd(kDo, kEcho) + Cmd(kDo, kSga) + Cmd(kWill, kSga) + Cmd(kDont, kBinary) + Cmd(kWill, kBinary) +
           Cmd(kWont, kNaws),
       "", true, false, std::nullopt},
      // Unoffered options are refused once; asked again, not answered.
      {"asks for unoffered ones",
       Cmd(kWill, '\x18') + Cmd(kDo, '\x05') + Cmd(kWill, '\x18') + Cmd(kDo, '\x05') + Cmd(kWill, '\x22'),
       Cmd(kDont, '\x18') + Cmd(kWont, '\x05') + Cmd(kDont, '\x22'), false, false, std::nullopt},
      // The door would not have the client echo, nor send it NAWS.
      {"offers what the door only asks of the other side", Cmd(kWill, kEcho) + Cmd(kDo, kNaws),
       Cmd(kDont, kEcho) + Cmd(kWont, kNaws), false, false, std::nullopt},
      // An answer repeated is no change: nothing to say.
      {"agrees twice", AgreesToAll() + AgreesToAll() + Naws(80, 24), "", true, true, 24},
      // Switched off after agreeing: acknowledged once; a refusal of one
      // never agreed to is not.
      {"switches binary off", AgreesToAll() + Naws(80, 24) + Cmd(kDont, kBinary) + Cmd(kDont, kBinary),
       Cmd(kWont, kBinary), true, false, 24},
      {"switches binary back on", AgreesToAll() + Naws(80, 24) + Cmd(kDont, kBinary) + Cmd(kDo, kBinary),
       Cmd(kWont, kBinary) + Cmd(kWill, kBinary), true, true, 24},
      {"a size from a client that did not agree to give it", Cmd(kWont, kNaws) + Naws(80, 30), "", false, false,
       std::nullopt},
      // Asks first for what the door offers anyway: agreed, no second offer.
      {"asks first", Cmd(kWill, kNaws) + Naws(100, 40), "", false, false, 40},
  };
  for (const Case& c : cases) {
    TelnetServerOptions options;
    TelnetDecoder decoder(&options);
    std::string data;
    decoder.Decode(c.client, data);
    EXPECT_EQ(data, "") << c.name;
    EXPECT_EQ(options.TakeReplies(), c.replies) << c.name;
    EXPECT_EQ(options.TakeReplies(), "") << c.name;
    EXPECT_EQ(options.Settled(), c.settled) << c.name;
    EXPECT_EQ(options.SendsBinary(), c.binary) << c.name;
    EXPECT_EQ(options.Rows(), c.rows) << c.name;
  }
}

// Two doors' option logic facing each other stop answering: each answer
// is to a change, and a refusal of what was never offered is not.
TEST(TelnetServerOptions, NoLoopWithAPeerThatAnswersEverything) {
  TelnetServerOptions a, b;
  TelnetDecoder to_a(&a), to_b(&b);
  std::string wire_to_b = TelnetServerOptions::Offers(), wire_to_a = TelnetServerOptions::Offers();
  int rounds = 0;
  std::string ignored;
  while ((!wire_to_a.empty() || !wire_to_b.empty()) && rounds < 100) {
    to_a.Decode(wire_to_a, ignored);
    to_b.Decode(wire_to_b, ignored);
    wire_to_b = a.TakeReplies();
    wire_to_a = b.TakeReplies();
    ++rounds;
  }
  EXPECT_LT(rounds, 100);
  EXPECT_TRUE(ignored.empty());
}

}  // namespace
}  // namespace platform
