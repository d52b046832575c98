#include "platform/posix/input_arrivals.h"

#include <poll.h>

#include "platform/posix/key_watcher_build.h"

namespace platform {

bool InputArrivals::Started() {
  if (tried_) return !every_time_;
  tried_ = true;
  every_time_ = true;
  if (!kKeyWatcherBuilt) return false;
  if (std::optional<std::string> failure = watcher_.Start()) {
    if (cannot_watch_) cannot_watch_(*failure);
    return false;
  }
  every_time_ = false;
  return true;
}

bool InputArrivals::LookDue(int keyboard_fd, int line_fd) {
  if (!Started()) return true;
  uint32_t reported = watcher_.TakeReported();
  if (reported & InputWatcher::kBroken) {
    every_time_ = true;
    return true;
  }
  bool due = reported != 0;
  // Both are armed whatever the first gives: neither may be left unwatched.
  due = Rearm(Slot::kKeyboard, keyboard_fd, POLLIN, reported) || due;
  due = Rearm(Slot::kLine, line_fd, POLLIN | POLLRDHUP, reported) || due;
  return due;
}

bool InputArrivals::Rearm(Slot slot, int fd, short events, uint32_t reported) {
  auto i = static_cast<size_t>(slot);
  if (reported & InputWatcher::SlotBit(slot)) armed_[i] = -1;
  if (fd < 0 || armed_[i] == fd) return false;
  if (unwatchable_[i] == fd) return true;
  if (!watcher_.Arm(slot, fd, events)) {
    unwatchable_[i] = fd;
    return true;
  }
  // The watcher took it from any other slot.
  for (int& other : armed_) {
    if (other == fd) other = -1;
  }
  armed_[i] = fd;
  return true;
}

void InputArrivals::ForgetLine() {
  auto i = static_cast<size_t>(Slot::kLine);
  if (watcher_.running()) watcher_.Drop(Slot::kLine);
  armed_[i] = -1;
  unwatchable_[i] = -1;
}

}  // namespace platform
