// The telnet decoder: however the bytes are split into reads, the keys are
// the same, and no FFh reaches a key that the caller did not escape. The
// door's answers as a telnet server are the same too, and never more than
// one command for each the client sent: no client can make it loop.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "platform/posix/telnet.h"
#include "platform/posix/telnet_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  uint8_t chunk = static_cast<uint8_t>(1 + in.Byte() % 16);
  std::string wire = in.Rest();
  std::string whole, pieces;
  platform::TelnetServerOptions options_a, options_b;
  platform::TelnetDecoder a(&options_a), b(&options_b);
  a.Decode(wire, whole);
  std::string replies_b;
  for (size_t i = 0; i < wire.size(); i += chunk) {
    b.Decode(std::string_view(wire).substr(i, chunk), pieces);
    replies_b += options_b.TakeReplies();
  }
  if (whole != pieces) std::abort();
  if (whole.size() > wire.size()) std::abort();
  std::string replies_a = options_a.TakeReplies();
  if (replies_a != replies_b || options_a.Rows() != options_b.Rows() || options_a.Settled() != options_b.Settled()) {
    std::abort();
  }
  size_t commands = 0;
  for (char c : wire) commands += static_cast<unsigned char>(c) == platform::kTelnetIac ? 1 : 0;
  if (replies_a.size() > 3 * commands) std::abort();
  // Encoding data and decoding it gives the data back, line ends aside.
  std::string round;
  platform::TelnetDecoder c;
  std::string plain = wire;
  for (char& ch : plain) {
    if (ch == '\r') ch = 'r';
  }
  c.Decode(platform::TelnetEncode(plain), round);
  if (round != plain) std::abort();
  return 0;
}
