/*
 * The constructor looks once at what kind of file the descriptor is and settles how every later
 * Write goes out. Write then follows that choice and folds "no room now" into a result of 0, so a
 * caller sees -1 only for a real failure.
 */
#include "platform/posix/unblocked_output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

// A non-blocking description of the same pipe or terminal; -1 when none
// can be had.
int OpenOwnDescription(int fd, const struct stat& st) {
  constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // Opening through /proc gives a new file description, where dup() would share the status flags
  // with the inherited one.
  int own = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), kFlags);
  if (own < 0 && isatty(fd)) {
    char name[PATH_MAX];
    if (ttyname_r(fd, name, sizeof name) == 0) own = open(name, kFlags);
  }
  // A name can lead to another file than the descriptor does, so device, inode and device number
  // must all match.
  struct stat same {};
  if (own >= 0 &&
      (fstat(own, &same) != 0 || same.st_dev != st.st_dev || same.st_ino != st.st_ino || same.st_rdev != st.st_rdev)) {
    close(own);
    own = -1;
  }
  return own;
}

}  // namespace

UnblockedOutput::UnblockedOutput(int fd) : fd_(fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return;
  if (S_ISSOCK(st.st_mode)) {
    how_ = How::kSocket;
  } else if (S_ISFIFO(st.st_mode) || (S_ISCHR(st.st_mode) && isatty(fd))) {
    int own = OpenOwnDescription(fd, st);
    if (own >= 0) {
      fd_ = own;
      owned_ = true;
      how_ = How::kOwnDescription;
    } else {
      how_ = How::kFlagForTheWrite;
    }
  }
}

UnblockedOutput::~UnblockedOutput() {
  if (owned_) close(fd_);
}

ssize_t UnblockedOutput::Write(std::string_view bytes) {
  if (bytes.empty()) return 0;
  ssize_t n = -1;
  switch (how_) {
    // Retried here, since poll_fd() gives this caller nothing to wait on.
    case How::kAsItIs: do { n = write(fd_, bytes.data(), bytes.size());
      } while (n < 0 && errno == EINTR);
      return n;
    case How::kOwnDescription: n = write(fd_, bytes.data(), bytes.size()); break;
    case How::kSocket: n = send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL); break;
    case How::kFlagForTheWrite: {
      int flags = fcntl(fd_, F_GETFL);
      if (flags < 0) return -1;
      fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
      n = write(fd_, bytes.data(), bytes.size());
      // The fcntl that restores the flags may overwrite the errno of the write.
      int err = errno;
      fcntl(fd_, F_SETFL, flags);  // at once: the description is shared
      errno = err;
      break;
    }
  }
  // An interrupted write also counts as 0: the caller polls and tries again.
  if (n < 0 && WouldBlock(errno)) return 0;
  return n;
}

}  // namespace platform
