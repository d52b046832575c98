// Writes to a descriptor without ever blocking in write(): a pipe or a
// terminal that nobody reads takes what it has room for and then nothing,
// and the writer waits in poll() for POLLOUT together with whatever else
// may end its wait. The file description behind an inherited descriptor
// (standard output, shared with the shell) is never left non-blocking: a
// pipe or terminal is written through a description of its own, opened
// anew; a socket with MSG_DONTWAIT; a file or any other device as it is,
// as those never hold a writer for long. Only where no description of its
// own can be had is the shared one made non-blocking, for the one write.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace platform {

class UnblockedOutput {
 public:
  explicit UnblockedOutput(int fd);
  ~UnblockedOutput();
  UnblockedOutput(const UnblockedOutput&) = delete;
  UnblockedOutput& operator=(const UnblockedOutput&) = delete;

  // The bytes written, 0 when there is no room now; -1 with errno on a
  // failure.
  ssize_t Write(std::string_view bytes);
  // The descriptor to wait on for POLLOUT; -1 when a write never waits.
  int poll_fd() const { return how_ == How::kAsItIs ? -1 : fd_; }

 private:
  enum class How { kAsItIs, kOwnDescription, kSocket, kFlagForTheWrite };

  int fd_;  // the one written: the inherited descriptor or our own
  How how_ = How::kAsItIs;
  bool owned_ = false;
};

}  // namespace platform
