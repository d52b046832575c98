#include "platform/posix/operator_messages.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

// Standard error on one end of a socket pair for the test's time; the
// other end shows what was written.
struct StandardErrorCaught {
  StandardErrorCaught() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    mine = UniqueFd(pair[0]);
    far = UniqueFd(pair[1]);
    fcntl(far.get(), F_SETFL, O_NONBLOCK);
    dup2(mine.get(), STDERR_FILENO);
  }
  ~StandardErrorCaught() { dup2(saved.get(), STDERR_FILENO); }
  std::string Written() const {
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = read(far.get(), buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    return got;
  }
  UniqueFd saved{dup(STDERR_FILENO)};
  UniqueFd mine, far;
};

TEST(OperatorMessages, HeldUntilTheLineIsKnownAndNeverOnTheCallersLine) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  UniqueFd line(pair[0]), caller(pair[1]);
  {
    // Standard error of its own: the message waits for the line, then goes.
    StandardErrorCaught err;
    OperatorMessages m;
    m.Say("one\n");
    EXPECT_EQ(err.Written(), "");
    m.LineOpened(line.get(), line.get());
    EXPECT_EQ(err.Written(), "one\n");
    m.Say("two\n");
    EXPECT_EQ(err.Written(), "two\n");
  }
  {
    // No line comes: the message goes at the end.
    StandardErrorCaught err;
    OperatorMessages m;
    m.Say("local\n");
    m.Flush();
    EXPECT_EQ(err.Written(), "local\n");
  }
  {
    // Standard error is the caller's line (either of its descriptors):
    // nothing goes there, before or after.
    StandardErrorCaught err;
    for (bool as_write_end : {false, true}) {
      OperatorMessages m;
      m.Say("held\n");
      int other = line.get();
      if (as_write_end) {
        m.LineOpened(other, err.mine.get());
      } else {
        m.LineOpened(err.mine.get(), other);
      }
      m.Say("later\n");
      m.Flush();
      EXPECT_EQ(err.Written(), "") << as_write_end;
    }
  }
}

}  // namespace
}  // namespace platform
