// Telnet framing on a session the host has already negotiated: commands and
// subnegotiations from the caller are taken out of the data, CR LF and
// CR NUL arrive as one CR, and every FFh sent is doubled. The decoder keeps
// its state between reads.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class TelnetDecoder {
 public:
  // Appends the caller's data bytes in `wire` to `out`.
  void Decode(std::string_view wire, std::string& out);

 private:
  enum class State { kData, kCr, kIac, kOption, kSub, kSubIac };
  State state_ = State::kData;
};

std::string TelnetEncode(std::string_view data);

}  // namespace platform
