// Kimbra's pager: the backscroll log of every line shown, the plain and the
// three-way page prompt, and the page-wise redisplay of logged lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/dos_text.h"
#include "door/output_buffer.h"
#include "door/session.h"
#include "door/str255.h"
#include "platform/host_file_system.h"

namespace lister {

inline constexpr char kLogName[] = "kimbra.$$$";

// The log is this session's own: a new file, never one that stood under
// its name before, and never the file of another session in the same
// directory, which keeps its log open and locked; a second session keeps an
// unnamed log of its own. The one open file serves for appending and for
// reading the pages back.
class BackscrollLog {
 public:
  explicit BackscrollLog(door::Session& s) : s_(s) {}
  // What was logged reaches the file even when the run ends on a lost
  // carrier, which leaves the log behind.
  ~BackscrollLog();
  BackscrollLog(const BackscrollLog&) = delete;
  BackscrollLog& operator=(const BackscrollLog&) = delete;

  void CreateLog();
  void LogWrite(std::string_view text) {
    if (!s_.Ansi() || !file_) return;
    if (text.size() > pending_.room_left()) return LogWriteLong(text);
    pending_.Append(text);
    if (pending_.size() >= kFlushAt) FlushPending();
  }
  void LogWriteLine(std::string_view text) {
    LogWrite(text);
    LogWrite("\r\n");
  }
  // Erases the log while it is still this session's, then closes it.
  void DiscardLog();
  bool Created() const { return created_; }

  // Reading and appending again, for the redisplay. Closing ends the
  // appending: all that was logged is then in the file.
  void CloseLog();
  void OpenForReading();
  bool ReadAtEnd();
  door::Str255 ReadLogLine();
  void OpenForAppending();

 private:
  // The log goes to its file in blocks of this much.
  static constexpr size_t kFlushAt = 65536;
  void LogWriteLong(std::string_view text);
  void FlushPending();

  door::Session& s_;
  bool created_ = false;
  std::optional<platform::File> file_;
  door::OutputBuffer pending_{2 * kFlushAt};
  std::optional<door::DosTextReader> reader_;
};

door::Str255 CursorUp(int32_t n);

}  // namespace lister
