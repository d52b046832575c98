#include "platform/posix_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRefreshInterval = std::chrono::milliseconds(5);
// How long a terminal may take between the bytes of one key's sequence.
constexpr auto kSequenceGap = std::chrono::milliseconds(50);

}  // namespace

PosixKeyboard::PosixKeyboard(int fd) : fd_(fd) {
  if (isatty(fd_) && tcgetattr(fd_, &saved_) == 0) {
    is_terminal_ = true;
    termios raw = saved_;
    cfmakeraw(&raw);
    // Keep output processing as it was: the door writes CR LF itself, and
    // whatever else shares the terminal still expects it.
    raw.c_oflag = saved_.c_oflag;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &raw);
  }
}

PosixKeyboard::~PosixKeyboard() {
  if (is_terminal_) tcsetattr(fd_, TCSANOW, &saved_);
}

void PosixKeyboard::Detach() {
  detached_ = true;
  if (is_terminal_) {
    termios raw = saved_;
    cfmakeraw(&raw);
    tcsetattr(fd_, TCSANOW, &raw);
  }
}

void PosixKeyboard::MarkLookedAt() {
  last_refresh_ = Clock::now();
  // An escape sequence cut short is complete once the gap has passed.
  if (decoder_.Pending() && last_refresh_ - pending_since_ >= kSequenceGap) decoder_.Timeout();
}

void PosixKeyboard::Refresh() {
  last_refresh_ = Clock::now();
  if (detached_) return;
  if (!ended_) {
    pollfd p{fd_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
      unsigned char buf[256];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ended_ = true;
        break;
      }
      for (ssize_t i = 0; i < n; ++i) {
        uint8_t b = buf[i];
        // The Backspace key of a terminal sends DEL; the PC keyboard gave 08h.
        if (is_terminal_ && b == 0x7F) b = 0x08;
        if (is_terminal_) {
          decoder_.Feed(b);
        } else {
          decoder_.PushRaw(b);  // not a terminal: its bytes are the keys
        }
      }
      pending_since_ = last_refresh_;
      if (static_cast<size_t>(n) < sizeof buf) break;
    }
  }
  if (decoder_.Pending() && (ended_ || last_refresh_ - pending_since_ >= kSequenceGap)) {
    decoder_.Timeout();
  }
}

bool PosixKeyboard::KeyPressed() {
  // Asked after every line listed: the clock is looked at every 8th time.
  if (!decoder_.HasKey() && (++asked_ & 7) == 0 && Clock::now() - last_refresh_ >= kRefreshInterval) Refresh();
  return decoder_.HasKey();
}

uint8_t PosixKeyboard::ReadKey() {
  if (detached_) return 0;
  while (!decoder_.HasKey()) {
    Refresh();
    if (decoder_.HasKey()) break;
    if (ended_) return 0;
    pollfd p{fd_, POLLIN, 0};
    poll(&p, 1, decoder_.Pending() ? 50 : -1);
  }
  return decoder_.TakeKey();
}

}  // namespace platform
