/*
 * Wraps POSIX descriptor calls so that failures come back as values. Reads, writes, rewinds and
 * closes give a negative errno, while Duplicate gives a HostFile without a descriptor that carries
 * a number from DosErrorFromErrno. A descriptor of -1 marks a file that is not open.
 */
#include "platform/host_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "platform/run_time_error.h"

namespace platform {

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    dos_error_ = other.dos_error_;
  }
  return *this;
}

ssize_t HostFile::Read(void* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return n;
    if (errno != EINTR) return -errno;
  }
}

int HostFile::WriteAll(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    // A write may take only part: with 60 of 100 bytes taken, the next round offers the other 40.
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

HostFile HostFile::Duplicate() const {
  int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return Failed(DosErrorFromErrno(errno));
  return HostFile(fd);
}

int HostFile::Rewind() { return ::lseek(fd_, 0, SEEK_SET) < 0 ? -errno : 0; }

int HostFile::Close() {
  if (fd_ < 0) return 0;
  // The field becomes -1 before the result is known, so a later Close or the destructor does
  // nothing. After EINTR a retry could close a reused descriptor number.
  int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 || errno == EINTR ? 0 : -errno;
}

int DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return kErrorPathNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return kErrorAccessDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return kErrorWriteFault;
    case ENOMEM: return kErrorOutOfMemory;
    default: return kErrorReadFault;
  }
}

}  // namespace platform
