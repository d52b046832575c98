// How the door is done with a file. A file it wrote loses what it holds
// when its close or erase fails: that is the run-time I/O error, with the
// DOS error of the failure. A file it only read has given all it will: a
// failed close of it is no error.
#pragma once

#include <string>

#include "platform/host_file_system.h"
#include "platform/run_time_error.h"

namespace platform {

// Closes a file that was only read.
inline void CloseReadFile(File& file) { static_cast<void>(file.Close()); }

// The run-time error of a failed close or erase of a written file, told as
// `what` and the host's reason where there is one.
inline void ThrowWrittenFileFailure(const FileStatus& status, std::string what) {
  if (!status) return;
  if (!status->reason.empty()) what += ": " + status->reason;
  throw RunTimeError{status->dos_error, std::move(what)};
}

}  // namespace platform
