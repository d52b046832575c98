#include "platform/posix/posix_screen.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/posix/host_file.h"
#include "platform/run_time_error.h"

namespace platform {
namespace {
constexpr std::string_view kClearAndHome = "\x1b[2J\x1b[H";

// Output processing that turns LF into CR LF (the usual terminal setting,
// which the door's raw keyboard leaves as it was).
bool LineFeedReturns(int fd) {
  termios t{};
  if (fd < 0 || tcgetattr(fd, &t) != 0) return false;
  return (t.c_oflag & OPOST) != 0 && (t.c_oflag & ONLCR) != 0;
}

// How many of the bytes at the start are plain characters: no control, no
// DEL, nothing of code page 437's upper half.
size_t PlainRun(std::string_view bytes) {
  size_t n = 0;
  while (n < bytes.size() && static_cast<unsigned char>(bytes[n]) >= 0x20 &&
         static_cast<unsigned char>(bytes[n]) < 0x7F) {
    ++n;
  }
  return n;
}

}  // namespace

bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = getenv(name);
    if (v == nullptr || *v == '\0') continue;
    std::string s = AsciiUpper(v);
    return s.find("UTF-8") != std::string::npos || s.find("UTF8") != std::string::npos;
  }
  return false;
}

PosixScreen::PosixScreen(int fd, Cp437Glyphs glyphs)
    : fd_(fd),
      is_terminal_(isatty(fd) != 0),
      translate_(is_terminal_ &&
                 (glyphs == Cp437Glyphs::kUtf8 || (glyphs == Cp437Glyphs::kTranslate && LocaleIsUtf8()))),
      columns_(is_terminal_ && LineFeedReturns(fd)),
      output_(fd >= 0 ? std::make_unique<UnblockedOutput>(fd) : nullptr) {
  buffer_.reserve(kFlushAt * 2);
  if (is_terminal_) LookAtWidth();
}

void PosixScreen::LookAtWidth() {
  winsize size{};
  // A terminal that does not tell its size is taken as it is.
  if (ioctl(fd_, TIOCGWINSZ, &size) != 0) size.ws_col = 0;
  columns_.SetWider(size.ws_col > EightyColumns::kColumns);
}

void PosixScreen::Redirect(int fd) {
  DropPending();
  fd_ = fd;
  is_terminal_ = false;
  translate_ = false;
  failed_ = false;
  copy_ = true;
  output_ = fd >= 0 ? std::make_unique<UnblockedOutput>(fd) : nullptr;
}

void PosixScreen::Write(std::string_view bytes) {
  if (fd_ < 0 || failed_) return;
  if (!is_terminal_) {
    buffer_.append(bytes);
    return;
  }
  // Once for each write-out, never for each character: a window resized
  // shapes the output that follows.
  if (!Pending()) LookAtWidth();
  while (!bytes.empty()) {
    // Plain characters go in whole runs, every other byte on its own.
    size_t run = PlainRun(bytes);
    if (run > 0) {
      columns_.PutText(bytes.substr(0, run), buffer_);
      bytes.remove_prefix(run);
      continue;
    }
    unsigned char b = static_cast<unsigned char>(bytes.front());
    bytes.remove_prefix(1);
    if (translate_ && b >= 0x80) {
      columns_.PutGlyph(Cp437ToUtf8(b), buffer_);
    } else {
      columns_.Put(b, buffer_);
    }
  }
}

void PosixScreen::DropPending() {
  buffer_.clear();
  written_ = 0;
}

void PosixScreen::WriteOut() {
  if (!Pending()) return;
  if (failed_ || !output_) {
    DropPending();
    return;
  }
  while (Pending()) {
    ssize_t n = output_->Write(std::string_view(buffer_).substr(written_));
    if (n == 0) {
      // No room now: the operator's copy never holds the caller.
      if (copy_) DropPending();
      break;
    }
    if (n < 0) {
      int err = errno;
      failed_ = true;
      DropPending();
      // A copy that fails is the copy's loss, never the caller's.
      if (copy_) {
        copy_failure_ = std::strerror(err);
        return;
      }
      // A terminal that has hung up shows nothing any more; that is no
      // failure of the door's.
      if (is_terminal_ && err == EIO) return;
      int code = DosErrorFromErrno(err);
      throw RunTimeError{code == kErrorReadFault ? kErrorWriteFault : code,
                         std::string("cannot write to standard output: ") + std::strerror(err)};
    }
    written_ += static_cast<size_t>(n);
  }
  if (!Pending()) {
    DropPending();
  } else if (written_ >= kFlushAt) {
    buffer_.erase(0, written_);
    written_ = 0;
  }
}

void PosixScreen::ClearScreen() {
  // The screen driver's clear reaches a terminal only, never a redirected
  // output.
  if (is_terminal_) Write(kClearAndHome);
}

}  // namespace platform
