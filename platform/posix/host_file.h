// An open host file: an RAII descriptor with whole-buffer reads and writes.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "platform/posix/unique_fd.h"

namespace platform {

class HostFile {
 public:
  HostFile() = default;
  explicit HostFile(int fd) : fd_(fd) {}
  // A failed open: no descriptor, the DOS error code of the failure.
  static HostFile Failed(int dos_error) {
    HostFile f;
    f.dos_error_ = dos_error;
    return f;
  }

  bool IsOpen() const { return fd_.valid(); }
  int DosError() const { return dos_error_; }
  int fd() const { return fd_.get(); }

  // Reads up to `size` bytes, retrying on EINTR; 0 at the end, -errno on
  // failure.
  ssize_t Read(void* buffer, size_t size);
  // Writes all bytes; 0 or -errno.
  int WriteAll(const void* data, size_t size);
  // A second descriptor of the same open file, sharing its position and
  // its locks; a failed one carries the DOS error.
  HostFile Duplicate() const;
  // Back to the first byte: 0 or -errno.
  int Rewind();
  // 0 or -errno.
  int Close();

 private:
  UniqueFd fd_;
  int dos_error_ = 0;
};

// The DOS error number that stands for a host errno (kErrorFileNotFound,
// kErrorAccessDenied, ...).
int DosErrorFromErrno(int err);

}  // namespace platform
