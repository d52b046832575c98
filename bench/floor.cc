// The physical floors of a listing: the least work a program can do for
// the same result by the means the door has. It lists the area directories
// and stats their names on as many threads as the door would, reads the
// FILES.BBS of each area that holds a file on or after the cut-off, and
// writes as many bytes as the door did to the caller, to the local screen
// (standard output) and to a log file of its own, then the end marker to
// the caller; at the caller's key it erases the log, as the door does.
// LOOKS says how it looks for a caller's key meanwhile: "none", the limit
// of a door that learns of keys without asking, or "every-line", one look
// by the door's own means after every line of those files and every area,
// as a door that asks the kernel each time must.
//   floor LOOKS FD CALLER_BYTES SCREEN_BYTES LOG|- LOG_BYTES CUTOFF_UNIX_TIME DIR...
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/posix/input_look.h"
#include "platform/posix/stat_ahead.h"

namespace {

constexpr size_t kBlock = 1 << 16;
constexpr int kFirstDirArgument = 8;

bool AnyFresh(int dir_fd, const std::vector<std::string>& names, size_t from, size_t to, time_t cutoff) {
  bool fresh = false;
  for (size_t i = from; i < to; ++i) {
    struct stat st;
    if (fstatat(dir_fd, names[i].c_str(), &st, 0) == 0 && st.st_mtime >= cutoff) fresh = true;
  }
  return fresh;
}

// Every name of the directory stat'ed, on the door's count of threads,
// each taking an equal share.
bool HoldsFresh(const char* path, time_t cutoff) {
  DIR* d = opendir(path);
  if (!d) return false;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
  unsigned threads = platform::StatThreads(names.size(), platform::UsableCores());
  size_t share = (names.size() + threads - 1) / threads;
  std::vector<char> fresh(threads, 0);
  {
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads; ++t) {
      helpers.emplace_back([&, t] {
        size_t from = std::min(names.size(), t * share);
        fresh[t] = AnyFresh(dirfd(d), names, from, std::min(names.size(), from + share), cutoff);
      });
    }
    fresh[0] = AnyFresh(dirfd(d), names, 0, std::min(names.size(), share), cutoff);
  }
  closedir(d);
  return std::find(fresh.begin(), fresh.end(), 1) != fresh.end();
}

// The door asks the kernel whether a key came after each line it lists:
// a key typed before a test must be seen by that test.
void LookForKey(platform::InputLook& look, int fd) {
  pollfd line{fd, POLLIN, 0};
  (void)look.Look(std::span(&line, 1));
}

bool WriteCount(int fd, size_t bytes, const std::vector<char>& block) {
  while (bytes > 0) {
    ssize_t w = write(fd, block.data(), std::min(bytes, block.size()));
    if (w <= 0) return false;
    bytes -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < kFirstDirArgument) return 2;
  std::string_view looks_text = argv[1];
  if (looks_text != "none" && looks_text != "every-line") return 2;
  bool looks = looks_text == "every-line";
  int fd = std::atoi(argv[2]);
  size_t caller_bytes = std::strtoull(argv[3], nullptr, 10);
  size_t screen_bytes = std::strtoull(argv[4], nullptr, 10);
  std::string_view log_path = argv[5];
  size_t log_bytes = std::strtoull(argv[6], nullptr, 10);
  time_t cutoff = std::atoll(argv[7]);
  bool logs = log_path != "-";
  int log = logs ? open(argv[5], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
  if (logs && log < 0) return 1;
  std::vector<char> block(kBlock);
  platform::InputLook look;
  for (int a = kFirstDirArgument; a < argc; ++a) {
    if (looks) LookForKey(look, fd);
    if (!HoldsFresh(argv[a], cutoff)) continue;
    int f = open((std::string(argv[a]) + "/FILES.BBS").c_str(), O_RDONLY | O_CLOEXEC);
    if (f < 0) continue;
    ssize_t got = 0;
    while ((got = read(f, block.data(), block.size())) > 0) {
      if (!looks) continue;
      for (auto line_ends = std::count(block.data(), block.data() + got, '\r'); line_ends > 0; --line_ends) {
        LookForKey(look, fd);
      }
    }
    close(f);
  }
  std::memset(block.data(), 'x', block.size());
  if (!WriteCount(fd, caller_bytes, block) || !WriteCount(1, screen_bytes, block)) return 1;
  if (logs && !WriteCount(log, log_bytes, block)) return 1;
  const char marker[] = "Press [ANY] key to continue:";
  if (write(fd, marker, sizeof marker - 1) <= 0) return 1;
  char key = 0;
  (void)!read(fd, &key, 1);
  if (logs && (unlink(argv[5]) != 0 || close(log) != 0)) return 1;
  return 0;
}
