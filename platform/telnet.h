// Telnet framing on a session the host has already negotiated: commands and
// subnegotiations from the caller are taken out of the data, CR LF and
// CR NUL arrive as one CR, and every FFh sent is doubled. The decoder keeps
// its state between reads.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace platform {

class TelnetDecoder {
 public:
  // Puts the caller's data bytes in `wire` at the start of `out` and says
  // how many there are: never more than the wire bytes, so `out` needs
  // room for wire.size() only.
  size_t Decode(std::string_view wire, std::span<char> out);
  // Appends them to `out`.
  void Decode(std::string_view wire, std::string& out);

 private:
  enum class State { kData, kCr, kIac, kOption, kSub, kSubIac };
  State state_ = State::kData;
};

std::string TelnetEncode(std::string_view data);

}  // namespace platform
