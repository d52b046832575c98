// Kimbra's pager: the backscroll log of every line shown, the plain and the
// three-way page prompt, and the page-wise redisplay of logged lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "door/dos_text.h"
#include "door/session.h"
#include "door/str255.h"
#include "platform/host_file.h"

namespace lister {

inline constexpr char kLogName[] = "kimbra.$$$";

class BackscrollLog {
 public:
  explicit BackscrollLog(door::Session& s) : s_(s) {}
  // What was logged reaches the file even when the run ends on a lost
  // carrier, which leaves the log behind.
  ~BackscrollLog();
  BackscrollLog(const BackscrollLog&) = delete;
  BackscrollLog& operator=(const BackscrollLog&) = delete;

  void CreateLog();
  void LogWrite(const door::Str255& text);
  void LogWriteLine(const door::Str255& text);
  void DiscardLog();
  bool Created() const { return created_; }

  // Reading and appending again, for the redisplay.
  void CloseLog();
  void OpenForReading();
  bool ReadAtEnd();
  door::Str255 ReadLogLine();
  void OpenForAppending();

 private:
  void FlushPending();

  door::Session& s_;
  bool created_ = false;
  std::optional<platform::HostFile> writer_;
  std::string pending_;
  std::optional<door::DosTextReader> reader_;
};

door::Str255 CursorUp(int16_t n);

}  // namespace lister
