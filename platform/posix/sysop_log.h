// The sysop's log: one line per event, appended to a file or sent to the
// host's syslog. A log is opened once, at the start of a session; a line
// that cannot be written is lost, never waited for, and never ends the
// session.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/log_entry.h"
#include "platform/posix/host_file.h"

namespace platform {

class SysopLog {
 public:
  // Where a plain "syslog" sends its lines.
  static constexpr std::string_view kSystemLogSocket = "/dev/log";
  // The longest text of one line, after cleaning; the rest is cut off.
  static constexpr size_t kMaxLineBytes = 1000;
  // A file that the log creates: the door's user writes it, the sysop's
  // group reads it, nobody else sees the callers' names in it.
  static constexpr mode_t kFileMode = 0640;

  // No log: lines go nowhere.
  SysopLog() = default;

  // Opens the log that `target` names: "syslog", "syslog:SOCKET" (a
  // datagram socket elsewhere than /dev/log) or a file's path. `program`
  // names the door in syslog lines. The reason, when it cannot be opened;
  // the log is then none. A file is never opened through a link, and
  // must be a regular file of one link (one that is also another name's
  // is someone else's file); when the door runs as root, root's own.
  std::optional<std::string> Open(std::string_view target, std::string_view program);

  bool IsOpen() const { return kind_ != Kind::kNone; }
  // What the sysop should know of a log that did open: a syslog socket
  // that is not there (yet), which every line tries again. Empty when
  // there is nothing to tell.
  const std::string& notice() const { return notice_; }

  // One entry: a file gets its line with the time (local) in front, a
  // syslog its message at its severity. Controls in it become '?'
  // (PrintableText), so no text can make a line of its own or act on the
  // terminal of the sysop who reads it. A line goes to a file in one
  // write; after one that fails or is cut short (a full disk) the session
  // writes no more, so that no line is glued to the piece it left.
  void Write(const LogEntry& entry);

 private:
  enum class Kind { kNone, kFile, kSyslog };

  std::optional<std::string> OpenFile(const std::string& path);
  // The file just opened will do as the log: the reason when it will not.
  std::optional<std::string> CheckFile(int fd);
  std::optional<std::string> OpenSyslog(std::string socket_path);
  // A new socket connected to the syslog's; 0 or the errno.
  int ConnectSyslog();
  void Send(const std::string& message);

  Kind kind_ = Kind::kNone;
  HostFile fd_;
  // The file does not end in a line feed: the last writer's line was cut
  // short, and this session's first line starts with one.
  bool ends_inside_a_line_ = false;
  bool broken_ = false;
  std::string notice_;
  std::string socket_path_;
  std::string program_;
  long pid_ = 0;
};

}  // namespace platform
