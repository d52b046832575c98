// The DOS text reader on any bytes: lines never exceed their maximum, the
// reader always comes to the end, and reading on gives empty lines.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/dos_text.h"
#include "platform/sim/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t max = 1 + data[0] % 255;
  platform::MemoryFileSystem disk;
  disk.AddFile("/text", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  door::DosTextReader r(disk.OpenRead("/text"));
  size_t lines = 0;
  while (!r.AtEnd()) {
    if (r.ReadLine(max).length() > max) std::abort();
    if (++lines > size + 1) std::abort();  // every line uses up a byte
  }
  if (!r.ReadLine(max).empty() || !r.AtEnd()) std::abort();
  return 0;
}
