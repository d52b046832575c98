// A failure that no operation of the door tests: the run ends with
// "Runtime error N" and exit code N, as the DOS run-time library did.
#pragma once

#include <string>

namespace platform {

struct RunTimeError {
  int code;
  std::string reason;
};

// The DOS error numbers, as a failed file operation gives them and as
// the run-time error reports them.
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorTooManyOpenFiles = 4;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorInvalidHandle = 6;
inline constexpr int kErrorReadFault = 100;
inline constexpr int kErrorWriteFault = 101;
inline constexpr int kErrorFileNotOpen = 103;
inline constexpr int kErrorOutOfMemory = 203;

}  // namespace platform
