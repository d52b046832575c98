#include "platform/posix/sysop_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/shown_text.h"

namespace platform {
namespace {

constexpr std::string_view kSyslogPrefix = "syslog";
// Facility user (1): the doors are programs the sysop runs, no part of
// the system.
constexpr int kSyslogFacility = 1;

int SyslogPriority(LogSeverity severity) {
  switch (severity) {
    case LogSeverity::kError: return kSyslogFacility * 8 + 3;
    case LogSeverity::kWarning: return kSyslogFacility * 8 + 4;
    case LogSeverity::kNotice: return kSyslogFacility * 8 + 5;
    case LogSeverity::kInfo: return kSyslogFacility * 8 + 6;
  }
  return kSyslogFacility * 8 + 5;
}
// What a syslog reader takes as a program's name.
constexpr size_t kMaxProgramBytes = 32;
// Rounds of opening the file while another process creates or removes it.
constexpr int kAttempts = 3;
// Read as well as written where the door may, to see how the file ends.
constexpr int kFileFlags = O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
constexpr int kWriteOnlyFlags = (kFileFlags & ~O_ACCMODE) | O_WRONLY;
constexpr const char* kNotRegular = "not a regular file";

// Controls become '?': a caller's name with a line feed in it cannot
// forge a line of the log, nor an escape sequence reach the terminal of
// the sysop who reads it.
std::string Clean(std::string_view text, size_t max_bytes) { return PrintableText(text.substr(0, max_bytes)); }

// Opens an existing name as the log, read and written, or written only
// where the door may not read it.
int OpenExisting(const std::string& path) {
  int fd = open(path.c_str(), kFileFlags);
  if (fd < 0 && errno == EACCES) fd = open(path.c_str(), kWriteOnlyFlags);
  return fd;
}

// Whether the file holds a last line without its line feed; a file the
// door cannot read is taken to end as it should. Each session holds a
// shared lock on the file while it writes a line, and the look takes it
// whole, so a line that another session is writing at that moment is not
// taken for one cut short. Neither waits: a look that finds a line being
// written takes the file as ending well.
bool EndsInsideALine(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  struct stat st;
  char last = '\n';
  bool inside = fstat(fd, &st) == 0 && st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
  flock(fd, LOCK_UN);
  return inside;
}

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

// "2026-12-21 18:02:19 " in local time.
std::string FileTimeStamp(std::time_t when) {
  std::tm t = LocalTime(when);
  char buf[64];
  size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S ", &t);
  return std::string(buf, n);
}

// "Dec  1 18:02:19" in local time, the month in English whatever the
// locale, as syslog readers expect.
std::string SyslogTimeStamp(std::time_t when) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t = LocalTime(when);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %2d %02d:%02d:%02d", kMonths[t.tm_mon], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

}  // namespace

std::optional<std::string> SysopLog::Open(std::string_view target, std::string_view program) {
  kind_ = Kind::kNone;
  fd_.Close();
  ends_inside_a_line_ = false;
  broken_ = false;
  notice_.clear();
  program_ = Clean(program, kMaxProgramBytes);
  pid_ = static_cast<long>(getpid());
  if (target == kSyslogPrefix) return OpenSyslog(std::string(kSystemLogSocket));
  if (target.starts_with(kSyslogPrefix) && target.size() > kSyslogPrefix.size() &&
      target[kSyslogPrefix.size()] == ':') {
    return OpenSyslog(std::string(target.substr(kSyslogPrefix.size() + 1)));
  }
  return OpenFile(std::string(target));
}

std::optional<std::string> SysopLog::OpenFile(const std::string& path) {
  if (path.empty()) return "no file named";
  int error = ENOENT;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // A new file gets its mode whatever the umask.
    int fd = open(path.c_str(), kFileFlags | O_CREAT | O_EXCL, kFileMode);
    if (fd >= 0) {
      fd_ = HostFile(fd);
      fchmod(fd, kFileMode);
      kind_ = Kind::kFile;
      return std::nullopt;
    }
    if (errno != EEXIST) return std::strerror(errno);
    // An existing name is looked at before it is opened: opening a pipe
    // or a device could wait, or do whatever the device does on an open;
    // a link is not followed.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      error = errno;
      if (error == ENOENT) continue;  // removed meanwhile
      return std::strerror(error);
    }
    if (!S_ISREG(st.st_mode)) return kNotRegular;
    fd = OpenExisting(path);
    if (fd < 0) {
      error = errno;
      if (error == ENOENT) continue;
      if (error == ELOOP) return kNotRegular;  // made a link since
      return std::strerror(error);
    }
    HostFile file(fd);
    // The name may have been given to something else since it was looked at.
    if (auto refused = CheckFile(fd)) return refused;
    ends_inside_a_line_ = EndsInsideALine(fd);
    fd_ = std::move(file);
    kind_ = Kind::kFile;
    return std::nullopt;
  }
  return std::strerror(error);
}

std::optional<std::string> SysopLog::CheckFile(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return kNotRegular;
  // A second name makes it another file too: FILES.RA, or one of root's.
  if (st.st_nlink != 1) return "a file of " + std::to_string(st.st_nlink) + " links";
  // A file that the BBS user planted is no log for root to append to.
  if (geteuid() == 0 && st.st_uid != 0) return "not owned by root";
  return std::nullopt;
}

std::optional<std::string> SysopLog::OpenSyslog(std::string socket_path) {
  if (socket_path.empty()) return "no socket named";
  if (socket_path.size() >= sizeof(sockaddr_un{}.sun_path)) return "socket path too long";
  socket_path_ = std::move(socket_path);
  int error = ConnectSyslog();
  // A syslog that is not there yet (restarting, say) is tried again with
  // each line; only a host that cannot make a socket at all has no log.
  if (error != 0 && error != ENOENT && error != ECONNREFUSED) return std::strerror(error);
  if (error != 0) {
    notice_ = "no syslog listens at " + QuotedText(socket_path_) + " (" + std::strerror(error) +
              "); each line tries it again";
  }
  kind_ = Kind::kSyslog;
  return std::nullopt;
}

int SysopLog::ConnectSyslog() {
  fd_.Close();
  HostFile sock(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!sock.IsOpen()) return errno;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socket_path_.data(), socket_path_.size());
  if (connect(sock.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return errno;
  fd_ = std::move(sock);
  return 0;
}

void SysopLog::Write(const LogEntry& entry) {
  std::time_t now = std::time(nullptr);
  if (kind_ == Kind::kFile) {
    if (broken_) return;
    std::string text = FileTimeStamp(now) + Clean(entry.Line(), kMaxLineBytes) + "\n";
    if (std::exchange(ends_inside_a_line_, false)) text.insert(0, 1, '\n');
    // One write of the whole line: with O_APPEND, lines that two sessions
    // write at once never mix.
    bool locked = flock(fd_.fd(), LOCK_SH | LOCK_NB) == 0;
    ssize_t n;
    while ((n = write(fd_.fd(), text.data(), text.size())) < 0 && errno == EINTR) {
    }
    if (locked) flock(fd_.fd(), LOCK_UN);
    broken_ = n != static_cast<ssize_t>(text.size());
  } else if (kind_ == Kind::kSyslog) {
    Send("<" + std::to_string(SyslogPriority(entry.severity)) + ">" + SyslogTimeStamp(now) + " " + program_ + "[" +
         std::to_string(pid_) + "]: " + Clean(entry.Message(), kMaxLineBytes));
  }
}

void SysopLog::Send(const std::string& message) {
  // A syslog that restarted has a new socket under the old name: once per
  // line the log connects anew, and a line that finds nobody is lost.
  bool connected_now = false;
  if (!fd_.IsOpen()) {
    if (ConnectSyslog() != 0) return;
    connected_now = true;
  }
  for (;;) {
    // Never waits: a syslog that cannot keep up loses the line.
    if (send(fd_.fd(), message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return;
    if (errno == EINTR) continue;
    bool gone = errno == ECONNREFUSED || errno == ENOTCONN || errno == ECONNRESET;
    if (!gone) return;
    if (connected_now) {
      fd_.Close();
      return;
    }
    if (ConnectSyslog() != 0) return;
    connected_now = true;
  }
}

}  // namespace platform
