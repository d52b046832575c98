// Whether input may have come to the keyboard or the caller's line since
// they were last looked at, so that the key test after every listed line
// looks only when there is something to find. An InputWatcher tells of
// arrivals; each descriptor is armed again once its reader has room, and
// every arming is followed by a look of the main thread's own, so that
// input which came before the watcher watched (a key typed ahead of the
// listing) acts at the first test. Without a watcher (none could be
// started, or the build has none) every test looks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/posix/input_watcher.h"

namespace platform {

class InputArrivals {
 public:
  // `cannot_watch` is told once why no watcher could be started.
  explicit InputArrivals(std::function<void(const std::string&)> cannot_watch)
      : cannot_watch_(std::move(cannot_watch)) {}

  // True when a look at `keyboard_fd` and `line_fd` (-1: not to be looked
  // at now) is due. The watcher starts at the first call.
  bool LookDue(int keyboard_fd, int line_fd);
  // The line's descriptor may stand for another file from now on.
  void ForgetLine();

 private:
  using Slot = InputWatcher::Slot;
  bool Started();
  // Arms `slot` for `fd` unless it is armed for it: true when it was, and
  // a look is due.
  bool Rearm(Slot slot, int fd, short events, uint32_t reported);

  std::function<void(const std::string&)> cannot_watch_;
  InputWatcher watcher_;
  bool tried_ = false;
  bool every_time_ = false;
  // The descriptor each slot is armed for, until it reports; -1: none.
  std::array<int, InputWatcher::kSlots> armed_{-1, -1};
  // One epoll cannot watch: looked at every time.
  std::array<int, InputWatcher::kSlots> unwatchable_{-1, -1};
};

}  // namespace platform
