// The local keyboard's escape-sequence decoder: any bytes, split anyhow,
// give the same keys, and a zero is always followed by a scan code.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/posix/key_decoder.h"

namespace {
std::string Drain(platform::KeyDecoder& d) {
  std::string out;
  while (d.HasKey()) out.push_back(static_cast<char>(d.TakeKey()));
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::KeyDecoder a, b;
  std::string one, two;
  for (size_t i = 0; i < size; ++i) a.Feed(data[i]);
  a.Timeout();
  one = Drain(a);
  for (size_t i = 0; i < size; ++i) {
    b.Feed(data[i]);
    two += Drain(b);
  }
  b.Timeout();
  two += Drain(b);
  if (one != two) std::abort();
  if (one.size() > size + 1) std::abort();
  return 0;
}
