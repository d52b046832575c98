#include "platform/posix_screen.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host_file.h"
#include "platform/run_time_error.h"

namespace platform {
namespace {
constexpr size_t kFlushAt = 16384;
}

PosixScreen::PosixScreen(int fd) : fd_(fd), is_terminal_(isatty(fd) != 0) {
  buffer_.reserve(kFlushAt * 2);
}

PosixScreen::~PosixScreen() {
  try {
    Flush();
  } catch (const RunTimeError&) {
    // Nothing more can be said on a screen that cannot be written.
  }
}

void PosixScreen::Write(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= kFlushAt) Flush();
}

void PosixScreen::Flush() {
  if (buffer_.empty()) return;
  if (failed_) {
    buffer_.clear();
    return;
  }
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      int err = errno;
      failed_ = true;
      buffer_.clear();
      throw RunTimeError{DosErrorFromErrno(err) == 100 ? kErrorWriteFault : DosErrorFromErrno(err),
                         std::string("cannot write to standard output: ") + std::strerror(err)};
    }
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
}

void PosixScreen::ClearScreen() {
  // The screen driver's clear reaches a terminal only, never a redirected
  // output.
  if (is_terminal_) Write("\x1b[2J\x1b[H");
}

}  // namespace platform
