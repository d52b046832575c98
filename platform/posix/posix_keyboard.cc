#include "platform/posix/posix_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <span>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
// How long a terminal may take between the bytes of one key's sequence.
constexpr auto kSequenceGap = std::chrono::milliseconds(50);
constexpr uint8_t kDel = 0x7F, kBackspace = 0x08;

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
    stops_.emplace(fd_, saved_, raw);
    tcsetattr(fd_, TCSANOW, &raw);
  }
}

PosixKeyboard::~PosixKeyboard() {
  // No continue may put the raw mode back after this.
  stops_.reset();
  if (is_terminal_) tcsetattr(fd_, TCSANOW, &saved_);
}

void PosixKeyboard::Detach() {
  detached_ = true;
  if (is_terminal_) {
    termios raw = saved_;
    cfmakeraw(&raw);
    if (stops_) stops_->SetDoorMode(raw);
    tcsetattr(fd_, TCSANOW, &raw);
  }
}

void PosixKeyboard::Decode() {
  while (!decoder_.HasKey() && !typed_.Empty()) {
    uint8_t b = typed_.Take();
    if (!is_terminal_) {
      decoder_.PushRaw(b);  // not a terminal: its bytes are the keys
      continue;
    }
    // The Backspace key of a terminal sends DEL; the PC keyboard gave 08h.
    decoder_.Feed(b == kDel ? kBackspace : b);
  }
}

void PosixKeyboard::ExpireSequence() {
  if (decoder_.Pending() && typed_.Empty() && (ended_ || last_refresh_ - pending_since_ >= kSequenceGap)) {
    decoder_.Timeout();
  }
}

void PosixKeyboard::MarkLookedAt() {
  // Only a key's sequence under way needs the time of the look: every
  // other look leaves the keyboard as it was.
  if (!decoder_.Pending()) return;
  last_refresh_ = Clock::now();
  ExpireSequence();
}

void PosixKeyboard::Refresh() {
  short revents = 0;
  if (poll_fd() >= 0) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) revents = p.revents;
  }
  TakeIn(revents);
}

void PosixKeyboard::TakeIn(short revents) {
  last_refresh_ = Clock::now();
  if (detached_) return;
  if (!ended_ && !Full() && (revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
    // One read of at most the room left: what does not fit waits in the
    // descriptor until the door has taken keys.
    std::span<char> room = typed_.Room();
    ssize_t n = (revents & POLLNVAL) ? -1 : read(fd_, room.data(), room.size());
    if (n > 0) {
      typed_.Added(static_cast<size_t>(n));
      pending_since_ = last_refresh_;
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The end of input, or a terminal that has hung up (EIO).
      ended_ = true;
    }
  }
  Decode();
  ExpireSequence();
}

uint8_t PosixKeyboard::TakeKey() {
  uint8_t key = decoder_.TakeKey();
  if (!decoder_.HasKey()) Decode();
  return key;
}

}  // namespace platform
