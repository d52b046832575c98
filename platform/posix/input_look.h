// One look at a few descriptors without waiting, answered as poll() with no
// timeout answers it. The door asks after every line it lists whether a
// key came, so the look must cost as little as a system call can: each
// descriptor is registered with an epoll instance the first time it is
// asked about, and a look then reads the kernel's list of those that have
// become ready instead of asking every one of them again; a descriptor
// leaves the set when a look no longer asks about it. The kernel puts a
// descriptor on that list as it receives data, so a look sees whatever
// poll() would have seen at that moment.
#pragma once

#include <poll.h>

#include <array>
#include <cstddef>
#include <span>

#include "platform/posix/unique_fd.h"

namespace platform {

class InputLook {
 public:
  static constexpr size_t kMostDescriptors = 4;

  // Fills in each revents as poll(fds, size, 0) would and answers the
  // number of descriptors with any. A descriptor epoll cannot watch (a
  // regular file, /dev/null, one not open) is answered by poll() itself.
  int Look(std::span<pollfd> fds);
  // The descriptors may stand for other files from now on (one was closed
  // and its number may be given out again): nothing registered is kept.
  void Forget();

 private:
  struct Watched {
    int fd = -1;
    short events = 0;
  };
  // Registers `fd` for `events` unless it is; false when epoll cannot
  // watch it.
  bool Watch(int fd, short events);
  // Takes the `i`th watched descriptor out of the set.
  void Unwatch(size_t i);

  UniqueFd epoll_;
  bool unusable_ = false;  // no epoll instance could be made
  std::array<Watched, kMostDescriptors> watched_{};
  size_t count_ = 0;
};

}  // namespace platform
