// A failure that no operation of the door tests: the run ends with
// "Runtime error N" and exit code N, as the DOS run-time library did.
#pragma once

#include <string>

namespace platform {

struct RunTimeError {
  int code;
  std::string reason;
};

inline constexpr int kErrorReadFault = 100;
inline constexpr int kErrorWriteFault = 101;
inline constexpr int kErrorOutOfMemory = 203;

}  // namespace platform
