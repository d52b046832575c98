// The operator's copy of the screen when the caller has standard input and
// output (--local-screen FILE): a regular file of its own (made 0640 when
// new), a pipe that someone reads, or a terminal. The name is never
// followed as a link, and nothing under it can hold the door in its open:
// a pipe nobody reads is refused, not waited for.
#pragma once

#include <string>

#include "platform/posix/host_file.h"

namespace platform {

struct ScreenCopy {
  HostFile file;       // open for writing, non-blocking; none when refused
  std::string reason;  // why it was refused
};

ScreenCopy OpenScreenCopy(const std::string& path);

}  // namespace platform
