// A connection as a host hands one over to the door: a connected pair of
// stream sockets whose first end is the door's and carries no
// close-on-exec flag (a descriptor that came through exec has none), the
// second the caller's.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>

namespace testing_support {

inline bool HandedOverPair(int pair[2]) {
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return false;
  return fcntl(pair[1], F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace testing_support
