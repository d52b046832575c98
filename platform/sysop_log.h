// The sysop's log: one line per event, appended to a file or sent to the
// host's syslog. A log is opened once, at the start of a session; a line
// that cannot be written is lost, never waited for, and never ends the
// session.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/host_file.h"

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
  // the log is then none.
  std::optional<std::string> Open(std::string_view target, std::string_view program);

  bool IsOpen() const { return kind_ != Kind::kNone; }

  // One line, with the time (local) in front; control characters in it
  // become '?', so no text can make a line of its own.
  void Write(std::string_view line);

 private:
  enum class Kind { kNone, kFile, kSyslog };

  std::optional<std::string> OpenFile(const std::string& path);
  std::optional<std::string> OpenSyslog(std::string socket_path);
  // A new socket connected to the syslog's; 0 or the errno.
  int ConnectSyslog();
  void Send(const std::string& message);

  Kind kind_ = Kind::kNone;
  HostFile fd_;
  std::string socket_path_;
  std::string program_;
  long pid_ = 0;
};

}  // namespace platform
