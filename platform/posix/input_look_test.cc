#include "platform/posix/input_look.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

struct Pair {
  UniqueFd look;   // the end the door looks at
  UniqueFd other;  // the end the caller types into
};

Pair SocketPair() {
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  return {UniqueFd(sv[0]), UniqueFd(sv[1])};
}

Pair Pipe() {
  int p[2];
  EXPECT_EQ(pipe2(p, O_CLOEXEC), 0);
  return {UniqueFd(p[0]), UniqueFd(p[1])};
}

Pair Terminal() {
  int master = -1, slave = -1;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios t{};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  return {UniqueFd(slave), UniqueFd(master)};
}

void Type(const Pair& p, const char* bytes) {
  ASSERT_EQ(write(p.other.get(), bytes, 1), 1);
  // A terminal hands its input on in the background.
  pollfd w{p.look.get(), POLLIN, 0};
  poll(&w, 1, 1000);
}

short PollOf(int fd, short events) {
  pollfd p{fd, events, 0};
  EXPECT_GE(poll(&p, 1, 0), 0);
  return p.revents;
}

// Each look answers what poll() answers for the same descriptor at the
// same moment, through a session's changes: nothing yet, a key, the key
// read, the other end gone.
TEST(InputLook, AnswersAsPollDoesThroughASession) {
  struct Case {
    const char* kind;
    std::function<Pair()> make;
  };
  const Case cases[] = {{"socket", SocketPair}, {"pipe", Pipe}, {"terminal", Terminal}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Pair p = c.make();
    InputLook look;
    auto expect_same = [&](const char* step) {
      SCOPED_TRACE(step);
      pollfd asked{p.look.get(), POLLIN, 0};
      int n = look.Look(std::span(&asked, 1));
      short want = PollOf(p.look.get(), POLLIN);
      EXPECT_EQ(asked.revents, want);
      EXPECT_EQ(n, want != 0 ? 1 : 0);
    };
    expect_same("nothing typed");
    expect_same("nothing typed, looked at again");
    Type(p, "k");
    expect_same("a key typed");
    expect_same("the key still there");
    char c1 = 0;
    ASSERT_EQ(read(p.look.get(), &c1, 1), 1);
    expect_same("the key read");
    p.other.Reset();
    pollfd w{p.look.get(), POLLIN, 0};
    poll(&w, 1, 1000);
    expect_same("the other end gone");
    EXPECT_NE(PollOf(p.look.get(), POLLIN), 0);
  }
}

// Two descriptors at once, each with its own answer; one that epoll cannot
// watch (/dev/null, a regular file, a closed number) is still answered as
// poll() answers it.
TEST(InputLook, AnswersEachDescriptorOfALook) {
  Pair quiet = SocketPair();
  Pair typed = SocketPair();
  Type(typed, "x");
  UniqueFd null(open("/dev/null", O_RDONLY | O_CLOEXEC));
  char name[] = "/tmp/input_look_XXXXXX";
  UniqueFd file(mkstemp(name));
  unlink(name);
  UniqueFd closed(open("/dev/null", O_RDONLY | O_CLOEXEC));
  int closed_fd = closed.get();
  closed.Reset();
  InputLook look;
  const std::vector<std::pair<int, int>> looks = {
      {quiet.look.get(), typed.look.get()}, {typed.look.get(), quiet.look.get()}, {quiet.look.get(), null.get()},
      {file.get(), typed.look.get()},       {closed_fd, quiet.look.get()},        {quiet.look.get(), typed.look.get()}};
  for (auto [a, b] : looks) {
    SCOPED_TRACE(std::to_string(a) + "," + std::to_string(b));
    pollfd asked[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    pollfd polled[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    int n = look.Look(std::span(asked, 2));
    EXPECT_EQ(n, poll(polled, 2, 0));
    EXPECT_EQ(asked[0].revents, polled[0].revents);
    EXPECT_EQ(asked[1].revents, polled[1].revents);
  }
}

// After Forget, a number given out again to another file is watched as
// that file, not as the one closed.
TEST(InputLook, ForgetLetsANumberStandForAnotherFile) {
  Pair first = SocketPair();
  InputLook look;
  pollfd asked{first.look.get(), POLLIN, 0};
  EXPECT_EQ(look.Look(std::span(&asked, 1)), 0);
  int number = first.look.get();
  first.look.Reset();
  Pair second = SocketPair();
  if (second.look.get() != number) {
    ASSERT_EQ(dup2(second.look.get(), number), number);
    second.look = UniqueFd(number);
  }
  Type(second, "y");
  look.Forget();
  asked = {number, POLLIN, 0};
  EXPECT_EQ(look.Look(std::span(&asked, 1)), 1);
  EXPECT_EQ(asked.revents, POLLIN);
}

}  // namespace
}  // namespace platform
