// The local screen of the POSIX machine: standard output, buffered and
// written out before every wait and at exit. On a terminal it behaves as
// the DOS console did: code page 437 characters show as their glyphs on a
// UTF-8 terminal, and a terminal wider than 80 columns shows the rows an
// 80-column one would (see eighty_columns.h). A redirected output gets the
// bytes unchanged.
//
// The screen never blocks its writer: WriteOut writes what the screen
// takes now, and the machine waits for room (poll_fd) together with the
// signals and the caller's line, so a screen that nobody reads can hold
// the door but never keep it from ending.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/posix/eighty_columns.h"
#include "platform/posix/unblocked_output.h"

namespace platform {

// How the PC's characters show on a terminal: translated to UTF-8 when the
// locale is UTF-8, as they are, or translated whatever the locale says (a
// host that replaces the environment leaves no locale to go by).
enum class Cp437Glyphs { kTranslate, kBytesAsTheyAre, kUtf8 };

class PosixScreen {
 public:
  // Buffered up to this much, the screen is written out.
  static constexpr size_t kFlushAt = 65536;

  PosixScreen(int fd, Cp437Glyphs glyphs);
  PosixScreen(const PosixScreen&) = delete;
  PosixScreen& operator=(const PosixScreen&) = delete;

  // Buffers; never writes.
  void Write(std::string_view bytes);
  // The screen driver's clear, which homes the cursor as the PC's did.
  void ClearScreen();
  // The local screen becomes a copy for the operator on another
  // descriptor (-1: nowhere), bytes as they are; what is buffered is
  // dropped, so write it out first. A copy is never waited for: what it
  // has no room for is dropped, and once a write to it fails it takes
  // nothing more (CopyFailure tells why).
  void Redirect(int fd);
  // Why the copy stopped, once; nothing while it works or when the screen
  // is no copy.
  std::optional<std::string> TakeCopyFailure() { return std::exchange(copy_failure_, std::nullopt); }

  // Writes what the screen takes now, without waiting. A terminal's width
  // is looked at again as the next output starts. Throws RunTimeError
  // when the screen cannot be written; a terminal that has gone (hung up)
  // takes everything from now on and shows nothing.
  void WriteOut();
  bool Pending() const { return written_ < buffer_.size(); }
  bool Full() const { return buffer_.size() - written_ >= kFlushAt; }
  // Far more than a write-out leaves when nobody stops its wait: only a
  // session that is ending gets here.
  bool Overfull() const { return buffer_.size() - written_ >= 4 * kFlushAt; }
  // What the screen has not taken is dropped.
  void DropPending();
  // The descriptor to wait on for room (POLLOUT); -1 when WriteOut never
  // leaves anything behind.
  int poll_fd() const { return output_ && !copy_ ? output_->poll_fd() : -1; }

 private:
  // Whether the terminal is wider than 80 columns now.
  void LookAtWidth();

  int fd_;
  bool is_terminal_;
  bool translate_;
  bool failed_ = false;
  bool copy_ = false;
  std::optional<std::string> copy_failure_;
  EightyColumns columns_;
  std::unique_ptr<UnblockedOutput> output_;
  std::string buffer_;
  size_t written_ = 0;  // buffer_[0, written_) has been written
};

// Whether the process's locale settings ask for UTF-8.
bool LocaleIsUtf8();

}  // namespace platform
