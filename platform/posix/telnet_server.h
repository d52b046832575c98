// The door as the caller's telnet server (a node with no host in front):
// what it offers before its first byte, and how it answers the client.
// Offered: the door echoes and suppresses go-ahead (the client then sends
// each key as it is typed and shows nothing itself), binary both ways (code
// page 437 as it is), and the client's window size. An option the door did
// not offer is refused once; an answer is only ever given to a change, so
// no two sides can loop.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/telnet.h"

namespace platform {

class TelnetServerOptions : public TelnetCommands {
 public:
  TelnetServerOptions();
  // IAC WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO SUPPRESS-GO-AHEAD, WILL and
  // DO BINARY, DO NAWS.
  static std::string Offers();

  void Negotiate(TelnetVerb verb, uint8_t option) override;
  void Subnegotiation(uint8_t option, std::string_view data) override;

  // The answers owed to the client since the last call.
  std::string TakeReplies();
  // Every offer has been answered, and the window size given where the
  // client agreed to give it: the session need not wait any longer.
  bool Settled() const;
  // The door may send binary: the client agreed to receive it. Without
  // it a CR goes as the network's CR NUL.
  bool SendsBinary() const;
  // The rows of the client's first window size; later sizes are not
  // taken, since the session has measured its pages by the first.
  std::optional<uint16_t> Rows() const { return rows_; }

 private:
  // One side of an option: the door's (WILL/WONT) or the client's (DO/DONT).
  enum class Side : uint8_t { kNo, kYes, kAsked };
  struct Option {
    Side door = Side::kNo;
    Side client = Side::kNo;
    bool door_may = false;    // the door would enable it on its side
    bool client_may = false;  // the door would have the client enable it
    bool refused = false;     // asked for unoffered once, and told no
  };
  void Reply(TelnetVerb verb, uint8_t option);

  std::array<Option, 256> options_{};
  std::string replies_;
  bool window_size_seen_ = false;
  std::optional<uint16_t> rows_;
};

}  // namespace platform
