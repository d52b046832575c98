/*
 * Turns telnet wire bytes into data and data into wire bytes. Decode runs each byte through a
 * state machine kept in the decoder, so a command or a line end may be split between calls. Option
 * commands and finished subnegotiations reach the listener during the scan, in wire order.
 */
#include "platform/posix/telnet.h"

namespace platform {
namespace {
constexpr unsigned char kSb = 0xFA, kSe = 0xF0, kWill = 0xFB, kDont = 0xFE;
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
      // The CR itself has already gone out, so only an LF or NUL after it is swallowed. Another
      // byte falls through as data: in CR CR LF the second CR goes out and waits for its own LF.
      case State::kCr:
        state_ = State::kData;
        if (b == '\n' || b == '\0') break;
        [[fallthrough]];
      case State::kData:
        if (b == kTelnetIac) {
          state_ = State::kIac;
        } else {
          put(ch);
          if (b == '\r') state_ = State::kCr;
        }
        break;
      case State::kIac:
        if (b == kTelnetIac) {
          put(ch);
          state_ = State::kData;
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          state_ = State::kOption;
        } else if (b == kSb) {
          state_ = State::kSubOption;
        } else {
          state_ = State::kData;  // a two-byte command: dropped
        }
        break;
      case State::kOption:
        state_ = State::kData;
        if (commands_ != nullptr) commands_->Negotiate(static_cast<TelnetVerb>(verb_), b);
        break;
      case State::kSubOption:
        sub_option_ = b;
        sub_.clear();
        state_ = State::kSub;
        break;
      case State::kSub:
        // Bytes past the cut are still scanned, so the closing IAC SE is found and the data after
        // it stays data.
        if (b == kTelnetIac) {
          state_ = State::kSubIac;
        } else if (sub_.size() < kLongestSubnegotiation) {
          sub_.push_back(ch);
        }
        break;
      case State::kSubIac:
        if (b == kSe) {
          state_ = State::kData;
          EndSubnegotiation();
        } else {
          if (b == kTelnetIac && sub_.size() < kLongestSubnegotiation) sub_.push_back(ch);
          state_ = State::kSub;
        }
        break;
    }
  }
  return n;
}

void TelnetDecoder::EndSubnegotiation() {
  // The listener gets a view of sub_, which is cleared right after: it must copy what it keeps.
  if (commands_ != nullptr) commands_->Subnegotiation(sub_option_, sub_);
  sub_.clear();
}

void TelnetDecoder::Decode(std::string_view wire, std::string& out) {
  size_t at = out.size();
  // Grown by the most that can come out, then cut to what did: "5" CR LF adds three bytes and
  // keeps two.
  out.resize(at + wire.size());
  out.resize(at + Decode(wire, std::span<char>(out).subspan(at)));
}

std::string TelnetEncode(std::string_view data, bool binary) {
  std::string out;
  out.reserve(data.size() + 8);
  for (size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    out.push_back(c);
    if (static_cast<unsigned char>(c) == kTelnetIac) out.push_back(c);
    // A CR that ends the data gets its NUL too, so a CR LF has to come in one call to go out
    // unchanged.
    if (!binary && c == '\r' && (i + 1 == data.size() || data[i + 1] != '\n')) out.push_back('\0');
  }
  return out;
}

}  // namespace platform
