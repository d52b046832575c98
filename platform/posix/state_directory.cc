#include "platform/posix/state_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/posix/host_file.h"

namespace platform {
namespace {

constexpr std::string_view kFilePrefix = "caller-";
constexpr std::string_view kFileSuffix = ".state";
// A temporary file is hidden and ends otherwise than a caller's file: a
// left-over one is never taken for a caller's state.
constexpr std::string_view kTemporaryPrefix = ".caller-";
constexpr std::string_view kTemporarySuffix = ".tmp";
// Fresh temporary names tried when one is taken.
constexpr int kAttempts = 3;
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr size_t kMaxFileBytes = StateDirectory::kMaxKeyLineBytes + 1 + StateDirectory::kMaxTextBytes;

uint64_t Fnv1a(std::string_view bytes) {
  uint64_t hash = kFnvOffset;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

std::string Hex(uint64_t value) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(value));
  return buf;
}

// The key as the first line holds it: a backslash and control characters
// (a line feed above all) as \xHH, so that any key is one line, and one
// that reads back as no other key's.
std::string KeyLine(std::string_view key) {
  std::string out;
  for (char c : key) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '\\') {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", b);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

uint64_t RandomNumber() {
  uint64_t value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
    // Without random bytes the process and the clock still tell names apart.
    value = static_cast<uint64_t>(getpid()) << 32 ^ static_cast<uint64_t>(time(nullptr));
  }
  return value;
}

bool WriteAllOf(HostFile& file, std::string_view bytes) { return file.WriteAll(bytes.data(), bytes.size()) == 0; }

// A new temporary file in `directory`, never an existing file or one
// reached through a link; its name goes to `path`. Its writer holds a lock
// on it for as long as the name stands: a temporary that nobody holds was
// left by a writer that died.
HostFile CreateTemporary(const std::string& directory, std::string& path) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    path = directory + "/" + std::string(kTemporaryPrefix) + Hex(RandomNumber()) + std::string(kTemporarySuffix);
    int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, StateDirectory::kFileMode);
    if (fd >= 0) {
      HostFile file(fd);
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) return file;
      unlink(path.c_str());
      break;
    }
    if (errno != EEXIST) break;
  }
  path.clear();
  return HostFile();
}

bool IsTemporaryName(std::string_view name) {
  return name.size() > kTemporaryPrefix.size() + kTemporarySuffix.size() && name.starts_with(kTemporaryPrefix) &&
         name.ends_with(kTemporarySuffix);
}

// Removes the temporaries that writers killed during a write left behind:
// those older than a minute that nobody holds. A writer's own is locked
// while it lives, whatever its age; a young one may not be locked yet.
void RemoveLeftTemporaries(const std::string& directory) {
  constexpr time_t kLeftAfter = 60;
  HostFile dir_fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd.IsOpen()) return;
  int listed_fd = fcntl(dir_fd.fd(), F_DUPFD_CLOEXEC, 0);
  DIR* listing = listed_fd >= 0 ? fdopendir(listed_fd) : nullptr;
  if (listing == nullptr) {
    if (listed_fd >= 0) close(listed_fd);
    return;
  }
  time_t now = time(nullptr);
  while (const dirent* e = readdir(listing)) {
    if (!IsTemporaryName(e->d_name)) continue;
    HostFile file(openat(dir_fd.fd(), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (!file.IsOpen() || fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtime < kLeftAfter || flock(file.fd(), LOCK_EX | LOCK_NB) != 0) continue;
    // Only while the name still stands for the file that was locked.
    struct stat named;
    if (fstatat(dir_fd.fd(), e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
        named.st_ino == st.st_ino) {
      unlinkat(dir_fd.fd(), e->d_name, 0);
    }
  }
  closedir(listing);
}

}  // namespace

std::string StateDirectory::FileName(std::string_view key) {
  return std::string(kFilePrefix) + Hex(Fnv1a(key)) + std::string(kFileSuffix);
}

std::optional<std::string> StateDirectory::Read(std::string_view key, std::string* failure) const {
  std::string path = PathOf(key);
  auto failed = [&](std::string_view why) -> std::optional<std::string> {
    if (failure != nullptr) *failure = path + ": " + std::string(why);
    return std::nullopt;
  };
  // Never through a link, never waiting on a pipe put under the name.
  HostFile file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.IsOpen()) {
    int error = errno;
    // A new caller has no file yet.
    if (error == ENOENT) return std::nullopt;
    return failed(error == ELOOP ? "a symbolic link" : std::strerror(error));
  }
  struct stat st;
  if (fstat(file.fd(), &st) != 0) return failed(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return failed("not a regular file");
  if (st.st_size > static_cast<off_t>(kMaxFileBytes)) return failed("larger than a state file can be");
  // One byte more than the most a state file holds tells a file that grew
  // since it was looked at.
  std::string content(kMaxFileBytes + 1, '\0');
  size_t have = 0;
  for (;;) {
    ssize_t n = file.Read(content.data() + have, content.size() - have);
    if (n < 0) return failed(std::strerror(static_cast<int>(-n)));
    if (n == 0) break;
    have += static_cast<size_t>(n);
    if (have == content.size()) return failed("larger than a state file can be");
  }
  content.resize(have);
  size_t newline = content.find('\n');
  if (newline == std::string::npos || content.compare(0, newline, KeyLine(key)) != 0) return std::nullopt;
  if (content.size() - newline - 1 > kMaxTextBytes) return std::nullopt;
  return content.substr(newline + 1);
}

bool StateDirectory::Write(std::string_view key, std::string_view text) const {
  std::string key_line = KeyLine(key);
  if (key_line.size() > kMaxKeyLineBytes || text.size() > kMaxTextBytes) return false;
  std::string temporary;
  HostFile file = CreateTemporary(directory_, temporary);
  if (!file.IsOpen()) return false;
  // First, so that what they hold is free for this write too.
  RemoveLeftTemporaries(directory_);
  // Whole or not at all: the new text is written, made durable and only
  // then put under the key's name in one rename, still locked.
  bool kept = fchmod(file.fd(), kFileMode) == 0 && WriteAllOf(file, key_line + "\n") && WriteAllOf(file, text) &&
              fsync(file.fd()) == 0 && rename(temporary.c_str(), PathOf(key).c_str()) == 0;
  if (!kept) {
    unlink(temporary.c_str());
    return false;
  }
  // The text is durable and in place; the close lets go of the lock.
  file.Close();
  // The rename itself lasts through a crash once the directory is synced;
  // the text is in place whether or not that succeeds.
  HostFile dir(open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.IsOpen()) fsync(dir.fd());
  return true;
}

}  // namespace platform
