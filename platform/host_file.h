// An open host file: an RAII descriptor with whole-buffer reads and writes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <utility>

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
  HostFile(HostFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), dos_error_(other.dos_error_) {}
  HostFile& operator=(HostFile&& other) noexcept;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  ~HostFile() { Close(); }

  bool IsOpen() const { return fd_ >= 0; }
  int DosError() const { return dos_error_; }
  int fd() const { return fd_; }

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
  int fd_ = -1;
  int dos_error_ = 0;
};

// The DOS error number that stands for a host errno (kErrorFileNotFound,
// kErrorAccessDenied, ...).
int DosErrorFromErrno(int err);

}  // namespace platform
