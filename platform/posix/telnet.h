// Telnet framing: commands and subnegotiations from the caller are taken
// out of the data, CR LF and CR NUL arrive as one CR, and every FFh sent is
// doubled. The decoder keeps its state between reads and tells the
// commands it takes out to whoever listens (the door's own negotiation
// when it is the caller's telnet server).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

inline constexpr uint8_t kTelnetIac = 0xFF;

enum class TelnetVerb : uint8_t { kWill = 0xFB, kWont = 0xFC, kDo = 0xFD, kDont = 0xFE };

enum class TelnetOption : uint8_t {
  kBinary = 0,
  kEcho = 1,
  kSuppressGoAhead = 3,
  kWindowSize = 31,  // NAWS
};

// What the decoder has taken out of the data.
class TelnetCommands {
 public:
  virtual ~TelnetCommands() = default;
  virtual void Negotiate(TelnetVerb verb, uint8_t option) = 0;
  // The bytes between IAC SB option and IAC SE, an escaped FFh as one;
  // a long one is cut, since none that the door reads is long.
  virtual void Subnegotiation(uint8_t option, std::string_view data) = 0;
};

class TelnetDecoder {
 public:
  explicit TelnetDecoder(TelnetCommands* commands = nullptr) : commands_(commands) {}
  // Puts the caller's data bytes in `wire` at the start of `out` and says
  // how many there are: never more than the wire bytes, so `out` needs
  // room for wire.size() only.
  size_t Decode(std::string_view wire, std::span<char> out);
  // Appends them to `out`.
  void Decode(std::string_view wire, std::string& out);

  static constexpr size_t kLongestSubnegotiation = 64;

 private:
  enum class State { kData, kCr, kIac, kOption, kSubOption, kSub, kSubIac };
  void EndSubnegotiation();

  TelnetCommands* commands_;
  State state_ = State::kData;
  uint8_t verb_ = 0;
  uint8_t sub_option_ = 0;
  std::string sub_;
};

// The data as telnet sends it: every FFh doubled; in the network's own
// text mode (no BINARY agreed) a CR that no LF follows goes as CR NUL.
std::string TelnetEncode(std::string_view data, bool binary = true);

}  // namespace platform
