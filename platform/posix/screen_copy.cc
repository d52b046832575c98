#include "platform/posix/screen_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr mode_t kNewFileMode = 0640;
constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr const char* kNotForACopy = "not a regular file, a pipe or a terminal";

ScreenCopy Refused(std::string reason) { return {HostFile(), std::move(reason)}; }

// The open file is one that a copy may go to.
std::string CheckCopy(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::strerror(errno);
  if (S_ISREG(st.st_mode)) {
    // A second name makes it another file too, tolvex.cfg say.
    return st.st_nlink == 1 ? "" : "a file of " + std::to_string(st.st_nlink) + " links";
  }
  if (S_ISFIFO(st.st_mode) || (S_ISCHR(st.st_mode) && isatty(fd))) return "";
  return kNotForACopy;
}

}  // namespace

ScreenCopy OpenScreenCopy(const std::string& path) {
  int fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, kNewFileMode);
  if (fd >= 0) {
    fchmod(fd, kNewFileMode);  // whatever the umask
    return {HostFile(fd), ""};
  }
  if (errno != EEXIST) return Refused(std::strerror(errno));
  // Looked at before it is opened: a directory, a socket or a disk is no
  // copy, and the open of some devices does something.
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return Refused(std::strerror(errno));
  if (S_ISLNK(st.st_mode)) return Refused("a symbolic link");
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) return Refused(kNotForACopy);
  HostFile file(open(path.c_str(), kFlags));
  if (!file.IsOpen()) {
    if (errno == ENXIO) return Refused("a pipe that nobody reads");
    if (errno == ELOOP) return Refused("a symbolic link");
    return Refused(std::strerror(errno));
  }
  if (std::string refused = CheckCopy(file.fd()); !refused.empty()) return Refused(refused);
  return {std::move(file), ""};
}

}  // namespace platform
