#include "platform/posix/own_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/path_components.h"

namespace platform {
namespace {

// Rounds of freeing the name while other processes change it too.
constexpr int kAttempts = 3;
constexpr mode_t kNamedMode = 0644;
constexpr mode_t kUnnamedMode = 0600;
constexpr int kOwnFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY;

enum class NameState {
  kFree,     // nothing stands under the name
  kHeld,     // a live process's file, or something that cannot be removed
  kChanged,  // the name changed while it was looked at
};

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string DirectoryOf(const std::string& path) {
  std::string_view directory = SplitHostPath(path).directory;
  if (directory.empty()) return ".";
  if (directory == "/") return "/";
  directory.remove_suffix(1);
  return std::string(directory);
}

// False when another open of the file holds the lock, or when the file
// system has no locks (and then nobody can tell whose a file is).
bool TryLock(int fd) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

NameState FreeName(const std::string& path) {
  struct stat named;
  // Any failure but a missing name is the create's to report.
  if (lstat(path.c_str(), &named) != 0) return NameState::kFree;
  if (!S_ISREG(named.st_mode)) {
    // A link, a pipe, a device or a socket is no process's file: its name
    // goes. A directory cannot, and stays as it is.
    if (unlink(path.c_str()) == 0 || errno == ENOENT) return NameState::kFree;
    return NameState::kHeld;
  }
  // Opened only to take its lock: never through a link, never waiting.
  HostFile old(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!old.IsOpen()) {
    if (errno == ENOENT || errno == ELOOP) return NameState::kChanged;
    return NameState::kHeld;  // unreadable: whose it is cannot be told
  }
  struct stat opened;
  if (fstat(old.fd(), &opened) != 0 || !SameFile(named, opened)) return NameState::kChanged;
  // A file that nobody holds was left by a run that could not erase it.
  // Its lock, held until its name has gone, keeps every other process off
  // it meanwhile; and it must still be the file that the name stands for.
  if (!TryLock(old.fd())) return NameState::kHeld;
  if (lstat(path.c_str(), &named) != 0 || !SameFile(named, opened)) return NameState::kChanged;
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return NameState::kFree;
  return NameState::kHeld;
}

}  // namespace

HostFile CreateOwnFile(const std::string& host_path) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    NameState state = FreeName(host_path);
    if (state == NameState::kHeld) break;
    if (state == NameState::kChanged) continue;
    // Exclusive: a name that another process has taken meanwhile fails
    // the create instead of being opened.
    int fd = open(host_path.c_str(), kOwnFlags | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, kNamedMode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return HostFile::Failed(DosErrorFromErrno(errno));
    }
    HostFile file(fd);
    // In the moment before the lock another process may take the new file
    // for a left-over one and remove its name; it then serves unnamed. On
    // a file system without locks the others find it held anyway.
    TryLock(fd);
    return file;
  }
  return CreateUnnamedFile(host_path);
}

int EraseOwnFile(const std::string& host_path, const HostFile& file) {
  struct stat own;
  if (fstat(file.fd(), &own) != 0) return DosErrorFromErrno(errno);
  if (own.st_nlink == 0) return 0;  // made unnamed, or its name has gone
  struct stat named;
  if (lstat(host_path.c_str(), &named) != 0) return errno == ENOENT ? 0 : DosErrorFromErrno(errno);
  // The lock that this process holds keeps others from putting a file of
  // theirs under the name between this look and the erase.
  if (!SameFile(named, own)) return 0;
  if (unlink(host_path.c_str()) != 0 && errno != ENOENT) return DosErrorFromErrno(errno);
  return 0;
}

HostFile CreateUnnamedFile(const std::string& host_path) {
  int fd = open(DirectoryOf(host_path).c_str(), kOwnFlags | O_TMPFILE, kUnnamedMode);
  if (fd >= 0) return HostFile(fd);
  // How a kernel or file system without unnamed files answers.
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return CreateUnnamedThroughAName(host_path);
  return HostFile::Failed(DosErrorFromErrno(errno));
}

HostFile CreateUnnamedThroughAName(const std::string& host_path) {
  std::string name = host_path + ".XXXXXX";
  // mkostemp creates exclusively: never an existing file or a link.
  HostFile file(mkostemp(name.data(), O_APPEND | O_CLOEXEC));
  if (!file.IsOpen()) return HostFile::Failed(DosErrorFromErrno(errno));
  if (unlink(name.c_str()) != 0) return HostFile::Failed(DosErrorFromErrno(errno));
  return file;
}

}  // namespace platform
