#include "platform/posix/whole_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/posix/host_file.h"

namespace platform {
namespace {

constexpr size_t kReadBlock = 1 << 16;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;

std::string Reason(int err) { return std::strerror(err); }

mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return kNewFileMode & ~mask;
}

constexpr int kMostLinks = 40;  // as the kernel follows them

// What the path names at the end of its links: the last link's target,
// which need not exist yet.
std::optional<std::string> FollowLinks(std::string path, std::string& error) {
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      error = Reason(errno);
      return std::nullopt;
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::error_code failed;
    std::filesystem::path target = std::filesystem::read_symlink(path, failed);
    if (failed) {
      error = failed.message();
      return std::nullopt;
    }
    path = target.is_absolute() ? target.string() : (std::filesystem::path(path).parent_path() / target).string();
  }
  error = Reason(ELOOP);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path, size_t max_bytes, std::string& error) {
  // Looked at before it is opened: the open of a device may do something,
  // and reading one may never end.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = Reason(errno);
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    error = Reason(EISDIR);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    error = "not a regular file or a pipe";
    return std::nullopt;
  }
  // A pipe is opened as cat opens it, waiting for its writer.
  HostFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (S_ISREG(st.st_mode) ? O_NONBLOCK : 0)));
  if (!file.IsOpen()) {
    error = Reason(errno);
    return std::nullopt;
  }
  struct stat opened;
  if (::fstat(file.fd(), &opened) != 0 || (opened.st_mode & S_IFMT) != (st.st_mode & S_IFMT)) {
    error = "not a regular file or a pipe";
    return std::nullopt;
  }
  std::string too_long = "longer than " + std::to_string(max_bytes) + " bytes";
  if (S_ISREG(opened.st_mode) && static_cast<uint64_t>(opened.st_size) > max_bytes) {
    error = too_long;
    return std::nullopt;
  }
  std::string out;
  if (S_ISREG(opened.st_mode)) out.reserve(static_cast<size_t>(opened.st_size));
  for (;;) {
    // One byte beyond the most tells a longer file.
    size_t at = out.size();
    size_t room = std::min(kReadBlock, max_bytes + 1 - at);
    out.resize(at + room);
    ssize_t n = file.Read(out.data() + at, room);
    if (n < 0) {
      error = Reason(static_cast<int>(-n));
      return std::nullopt;
    }
    out.resize(at + static_cast<size_t>(n));
    if (out.size() > max_bytes) {
      error = too_long;
      return std::nullopt;
    }
    if (n == 0) return out;
  }
}

std::string ReplaceWholeFile(const std::string& path, std::string_view bytes) {
  std::string error;
  std::optional<std::string> followed = FollowLinks(path, error);
  if (!followed) return error;
  std::filesystem::path target(*followed);
  struct stat old {};
  bool replacing = ::stat(target.c_str(), &old) == 0;
  if (replacing && !S_ISREG(old.st_mode)) return S_ISDIR(old.st_mode) ? Reason(EISDIR) : "not a regular file";
  mode_t mode = replacing ? old.st_mode & kPermissionBits : NewFileMode();
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  HostFile file(::mkostemp(temp.data(), O_CLOEXEC));
  if (!file.IsOpen()) return Reason(errno);
  int err = file.WriteAll(bytes.data(), bytes.size());
  // The owner first: a change of owner clears the set-id bits.
  if (err == 0 && replacing && ::fchown(file.fd(), old.st_uid, old.st_gid) != 0) err = -errno;
  if (err == 0 && ::fchmod(file.fd(), mode) != 0) err = -errno;
  if (err == 0 && ::fsync(file.fd()) != 0) err = -errno;
  if (err == 0) err = file.Close();
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = -errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return Reason(-err);
  }
  // The new name itself reaches the disk with the directory.
  HostFile directory(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.IsOpen()) ::fsync(directory.fd());
  return "";
}

}  // namespace platform
