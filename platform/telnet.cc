/*
 * Turns a Telnet byte stream into plain data and data back into wire bytes. Decoding is a state
 * machine that takes one byte at a time, so a command or line end cut by the end of a read is
 * finished by the next call; a decoder therefore serves one stream, fed in order. Encoding needs
 * no state.
 */
#include "platform/telnet.h"

namespace platform {
namespace {
constexpr unsigned char kIac = 0xFF, kSb = 0xFA, kSe = 0xF0, kWill = 0xFB, kDont = 0xFE;
}

size_t TelnetDecoder::Decode(std::string_view wire, std::span<char> out) {
  size_t n = 0;
  // Each wire byte gives at most one data byte, so room for the wire bytes
  // is enough; the test only guards against a caller that gave less.
  auto put = [&](char c) {
    if (n < out.size()) out[n++] = c;
  };
  for (char ch : wire) {
    unsigned char b = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kCr:
        state_ = State::kData;
        // The CR went out when it was read, so only its LF or NUL is dropped. Any other byte is
        // handled as data: CR CR LF gives two CRs.
        if (b == '\n' || b == '\0') break;
        [[fallthrough]];
      case State::kData:
        if (b == kIac) {
          state_ = State::kIac;
        } else {
          put(ch);
          if (b == '\r') state_ = State::kCr;
        }
        break;
      case State::kIac:
        if (b == kIac) {
          put(ch);
          state_ = State::kData;
        } else if (b >= kWill && b <= kDont) {
          state_ = State::kOption;
        } else if (b == kSb) {
          state_ = State::kSub;
        } else {
          state_ = State::kData;  // a two-byte command: dropped
        }
        break;
      case State::kOption: state_ = State::kData; break;
      case State::kSub:
        if (b == kIac) state_ = State::kSubIac;
        break;
      // A doubled FFh goes back to kSub, so an F0h after it does not end the subnegotiation.
      case State::kSubIac: state_ = b == kSe ? State::kData : State::kSub; break;
    }
  }
  return n;
}

void TelnetDecoder::Decode(std::string_view wire, std::string& out) {
  size_t at = out.size();
  out.resize(at + wire.size());
  // Decoded straight into the new tail, then cut to the count: "5\r\n" adds three bytes and keeps
  // two.
  out.resize(at + Decode(wire, std::span<char>(out).subspan(at)));
}

std::string TelnetEncode(std::string_view data) {
  std::string out;
  out.reserve(data.size() + 8);
  for (char c : data) {
    out.push_back(c);
    if (static_cast<unsigned char>(c) == kIac) out.push_back(c);
  }
  return out;
}

}  // namespace platform
