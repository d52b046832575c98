/*
 * Reads a file block by block into one string, and replaces one by filling a temporary file and
 * renaming it over the target. The replacement is a chain: err stays 0 while its steps succeed and
 * turns into a negative errno at the first failure, which skips the remaining steps and leads to
 * the one cleanup.
 */
#include "platform/whole_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/host_file.h"

namespace platform {
namespace {

constexpr size_t kReadBlock = 1 << 16;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;

std::string Reason(int err) { return std::strerror(err); }

mode_t ModeFor(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & kPermissionBits;
  // umask tells the old mask only by setting a new one, so the second call puts it back. A mask of
  // 022 gives a new file 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return kNewFileMode & ~mask;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& error) {
  HostFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) {
    error = Reason(errno);
    return std::nullopt;
  }
  std::string out;
  for (;;) {
    size_t at = out.size();
    out.resize(at + kReadBlock);
    ssize_t n = file.Read(out.data() + at, kReadBlock);
    if (n < 0) {
      error = Reason(static_cast<int>(-n));
      return std::nullopt;
    }
    out.resize(at + static_cast<size_t>(n));
    // A short read is not the end; only a read of 0 bytes is.
    if (n == 0) return out;
  }
}

std::string ReplaceWholeFile(const std::string& path, std::string_view bytes) {
  std::filesystem::path target(path);
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // In the target's own directory, because rename cannot cross file systems.
  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  HostFile file(::mkostemp(temp.data(), O_CLOEXEC));
  if (!file.IsOpen()) return Reason(errno);
  int err = file.WriteAll(bytes.data(), bytes.size());
  // mkostemp creates the file as 0600, so the final bits are set before the rename shows it.
  if (err == 0 && ::fchmod(file.fd(), ModeFor(path)) != 0) err = -errno;
  if (err == 0 && ::fsync(file.fd()) != 0) err = -errno;
  if (err == 0) err = file.Close();
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = -errno;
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
