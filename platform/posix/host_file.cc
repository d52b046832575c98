#include "platform/posix/host_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "platform/run_time_error.h"

namespace platform {

ssize_t HostFile::Read(void* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd(), buffer, size);
    if (n >= 0) return n;
    if (errno != EINTR) return -errno;
  }
}

int HostFile::WriteAll(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd(), p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

HostFile HostFile::Duplicate() const {
  int copy = ::fcntl(fd(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return Failed(DosErrorFromErrno(errno));
  return HostFile(copy);
}

int HostFile::Rewind() { return ::lseek(fd(), 0, SEEK_SET) < 0 ? -errno : 0; }

int HostFile::Close() {
  if (!IsOpen()) return 0;
  int rc = ::close(fd_.Release());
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
