// The physical floor of a listing: the least work a program can do for the
// same result. It lists and stats the area directories, reads the FILES.BBS
// of each area that holds a file on or after the cut-off, and writes as many
// bytes to the descriptor as the door sent, then the end marker.
//   floor FD BYTES CUTOFF_UNIX_TIME DIR...
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  int fd = std::atoi(argv[1]);
  size_t bytes = std::strtoull(argv[2], nullptr, 10);
  time_t cutoff = std::atoll(argv[3]);
  std::vector<char> buf(1 << 16);
  for (int a = 4; a < argc; ++a) {
    DIR* d = opendir(argv[a]);
    if (!d) continue;
    bool fresh = false;
    while (dirent* e = readdir(d)) {
      struct stat st;
      if (fstatat(dirfd(d), e->d_name, &st, 0) == 0 && st.st_mtime >= cutoff) fresh = true;
    }
    closedir(d);
    if (!fresh) continue;
    int f = open((std::string(argv[a]) + "/FILES.BBS").c_str(), O_RDONLY);
    if (f < 0) continue;
    while (read(f, buf.data(), buf.size()) > 0) {
    }
    close(f);
  }
  std::memset(buf.data(), 'x', buf.size());
  while (bytes > 0) {
    size_t n = bytes < buf.size() ? bytes : buf.size();
    ssize_t w = write(fd, buf.data(), n);
    if (w <= 0) return 1;
    bytes -= static_cast<size_t>(w);
  }
  const char marker[] = "Press [ANY] key to continue:";
  return write(fd, marker, sizeof marker - 1) > 0 ? 0 : 1;
}
