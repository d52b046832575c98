#include "platform/posix/unblocked_output.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace platform {
namespace {

// Writes until the descriptor takes nothing more; the bytes taken. A write
// that blocked would hang the test.
size_t FillUp(UnblockedOutput& out) {
  std::string block(4096, 'x');
  size_t taken = 0;
  for (int i = 0; i < 10000; ++i) {
    ssize_t n = out.Write(block);
    if (n <= 0) break;
    taken += static_cast<size_t>(n);
  }
  return taken;
}

bool NonBlocking(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }

TEST(UnblockedOutput, APipeOrSocketThatNobodyReadsTakesItsRoomAndNoMore) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  for (int fd : {p[1], s[0]}) {
    UnblockedOutput out(fd);
    EXPECT_GE(out.poll_fd(), 0);
    EXPECT_GT(FillUp(out), 0u);
    EXPECT_EQ(out.Write("more"), 0);
    EXPECT_FALSE(NonBlocking(fd));  // the shared description is as it was
  }
  for (int fd : {p[0], p[1], s[0], s[1]}) close(fd);
}

TEST(UnblockedOutput, AFileIsWrittenAsItIs) {
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  UnblockedOutput out(fileno(f));
  EXPECT_EQ(out.poll_fd(), -1);  // never waits
  EXPECT_EQ(out.Write("abc"), 3);
  fclose(f);
}

// A terminal that cannot be opened anew (someone else's, after su) is
// made non-blocking for each write alone.
TEST(UnblockedOutput, AnotherUsersTerminalIsNeverLeftNonBlocking) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the terminal to another user";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);  // a write that blocks ends the child, and the test fails
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) _exit(2);
    fchmod(slave, 0600);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    UnblockedOutput out(slave);
    if (out.poll_fd() != slave) _exit(4);  // no description of its own
    if (FillUp(out) == 0) _exit(5);
    // A terminal moves what it took on to the other side in the background,
    // so room can come back for a moment on a busy machine: a full one
    // answers 0 in the end, and never blocks.
    for (int tries = 0; out.Write("more") != 0; ++tries) {
      if (tries == 1000) _exit(6);
      FillUp(out);
    }
    if (NonBlocking(slave)) _exit(7);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was killed: a write blocked";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace platform
