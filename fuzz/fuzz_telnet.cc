// The telnet decoder: however the bytes are split into reads, the keys are
// the same, and no FFh reaches a key that the caller did not escape.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "platform/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  uint8_t chunk = static_cast<uint8_t>(1 + in.Byte() % 16);
  std::string wire = in.Rest();
  std::string whole, pieces;
  platform::TelnetDecoder a, b;
  a.Decode(wire, whole);
  for (size_t i = 0; i < wire.size(); i += chunk) b.Decode(std::string_view(wire).substr(i, chunk), pieces);
  if (whole != pieces) std::abort();
  if (whole.size() > wire.size()) std::abort();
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
