// Messages for the operator on standard error (a log that cannot be
// opened, say), held until the caller's line is known. A host may leave
// standard error on the caller's terminal or socket; a message there
// would reach the caller, so when standard error is the same file as the
// caller's line it gets none.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Standard error is a socket that is standard input or output too: the
// caller's connection, as inetd and xinetd give a server it on all three.
bool StandardErrorIsTheConnection();

class OperatorMessages {
 public:
  // One whole line, with its newline.
  void Say(std::string line);
  // The caller's line is open on these descriptors: what is held goes to
  // standard error, or nowhere when standard error is that line; so does
  // every later message.
  void LineOpened(int read_fd, int write_fd);
  // No line is coming (the session is local, or over): what is held goes
  // out.
  void Flush();

 private:
  enum class Place { kUnknown, kStandardError, kNowhere };
  void Write(const std::string& line) const;

  Place place_ = Place::kUnknown;
  std::vector<std::string> held_;
};

}  // namespace platform
