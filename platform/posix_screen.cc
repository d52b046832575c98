/*
 * Output collects in one buffer and goes out when that reaches kFlushAt, on an explicit Flush,
 * before a redirect and at destruction. On a terminal, Write also translates high bytes where the
 * locale allows it and follows clear sequences. After one failed write, later output is dropped
 * silently.
 */
#include "platform/posix_screen.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/host_file.h"
#include "platform/run_time_error.h"

namespace platform {
namespace {
constexpr size_t kFlushAt = 65536;
constexpr std::string_view kClear = "\x1b[2J";
}  // namespace

bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = getenv(name);
    // An empty variable counts as unset; the first one with a value decides alone. LC_ALL=C with
    // LANG=en_US.UTF-8 gives false.
    if (v == nullptr || *v == '\0') continue;
    std::string s(v);
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
    return s.find("UTF-8") != std::string::npos || s.find("UTF8") != std::string::npos;
  }
  return false;
}

PosixScreen::PosixScreen(int fd, Cp437Glyphs glyphs)
    : fd_(fd),
      is_terminal_(isatty(fd) != 0),
      translate_(is_terminal_ && glyphs == Cp437Glyphs::kTranslate && LocaleIsUtf8()) {
  buffer_.reserve(kFlushAt * 2);
}

PosixScreen::~PosixScreen() {
  // An exception that left a destructor would end the program.
  try {
    Flush();
  } catch (const RunTimeError&) {
    // Nothing more can be said on a screen that cannot be written.
  }
}

void PosixScreen::Redirect(int fd) {
  // What is buffered still belongs to the old descriptor, so it goes out before fd_ changes.
  Flush();
  fd_ = fd;
  is_terminal_ = false;
  translate_ = false;
}

void PosixScreen::Write(std::string_view bytes) {
  if (fd_ < 0) return;
  if (!is_terminal_) {
    buffer_.append(bytes);
  } else {
    for (char c : bytes) {
      unsigned char b = static_cast<unsigned char>(c);
      if (translate_ && b >= 0x80) {
        buffer_.append(Cp437ToUtf8(b));
      } else {
        buffer_.push_back(c);
      }
      // The DOS console's clear also put the cursor home; a Linux terminal's
      // does not.
      clear_matched_ = c == kClear[clear_matched_] ? clear_matched_ + 1 : (c == kClear[0] ? 1 : 0);
      // The count is kept between calls, so a clear split over two Writes is still found. On a
      // mismatch an ESC starts a new match: after ESC ESC the count is 1, and "[2J" completes it.
      if (clear_matched_ == kClear.size()) {
        buffer_.append("\x1b[H");
        clear_matched_ = 0;
      }
    }
  }
  if (buffer_.size() >= kFlushAt) Flush();
}

void PosixScreen::Flush() {
  if (buffer_.empty()) return;
  if (failed_ || fd_ < 0) {
    buffer_.clear();
    return;
  }
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A descriptor left non-blocking may be full: wait up to 100 ms for room, then try the rest
      // again.
      if (errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      int err = errno;
      // Set before the throw, so that the destructor's Flush discards its bytes and does not fail
      // a second time.
      failed_ = true;
      buffer_.clear();
      int code = DosErrorFromErrno(err);
      throw RunTimeError{code == kErrorReadFault ? kErrorWriteFault : code,
                         std::string("cannot write to standard output: ") + std::strerror(err)};
    }
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
}

void PosixScreen::ClearScreen() {
  // The screen driver's clear reaches a terminal only, never a redirected
  // output.
  if (is_terminal_) Write(kClear);
}

}  // namespace platform
