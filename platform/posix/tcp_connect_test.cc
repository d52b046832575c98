/*
 * Runs ParseTcpTarget over a table of good and malformed texts, then holds ConnectTcp in its wait
 * against a loopback listener whose queue is full. One timed test lets the limit end that wait,
 * the other a SIGTERM sent from a second thread. Both check the elapsed time as well as the
 * descriptor, since a refused connect gives an invalid one too.
 */
#include "platform/posix/tcp_connect.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/loopback.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(ParseTcpTarget, HostsAndPorts) {
  struct Case {
    const char* text;
    const char* host;  // nullptr: malformed
    uint16_t port;
  };
  // Both ends of the port range are here: 65535 passes, 65536 does not. 00023 passes as 23 because
  // five digits are the most the parser takes; 123456 has six.
  const Case cases[] = {
      {"127.0.0.1:2323", "127.0.0.1", 2323},
      {"localhost:1", "localhost", 1},
      {"bbs.example.org:65535", "bbs.example.org", 65535},
      {"[::1]:2323", "::1", 2323},
      {"[fe80::1%lo]:23", "fe80::1%lo", 23},
      {"host:00023", "host", 23},
      {"", nullptr, 0},
      {"host", nullptr, 0},
      {"host:", nullptr, 0},
      {":23", nullptr, 0},
      {"host:0", nullptr, 0},
      {"host:65536", nullptr, 0},
      {"host:99999", nullptr, 0},
      {"host:123456", nullptr, 0},
      {"host:12ab", nullptr, 0},
      {"host:-1", nullptr, 0},
      {"host:+1", nullptr, 0},
      {"::1:2323", nullptr, 0},
      {"[::1]", nullptr, 0},
      {"[]:23", nullptr, 0},
      {"[::1:23", nullptr, 0},
      {"::1]:23", nullptr, 0},
      {"[[::1]]:23", nullptr, 0},
  };
  for (const Case& c : cases) {
    std::optional<TcpTarget> t = ParseTcpTarget(c.text);
    if (c.host == nullptr) {
      EXPECT_EQ(t.has_value(), false) << c.text;
      continue;
    }
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(t->host, c.host) << c.text;
    EXPECT_EQ(t->port, c.port) << c.text;
  }
  // The length of 8 keeps the NUL inside the view; made from the bare literal it would end at "ho"
  // and fail for want of a colon instead.
  EXPECT_FALSE(ParseTcpTarget(std::string_view("ho\0st:23", 8)).has_value());
}

// A host whose queue of connections not yet taken is full: the kernel
// drops the door's SYN, and the connect would wait for ever.
struct FullListener : testing_support::Loopback {
  FullListener() : Loopback(AF_INET, Kind::kFull) {}
};

TEST(ConnectTcp, GivesUpAtItsLimit) {
  FullListener host;
  ASSERT_NE(host.port(), 0);
  constexpr auto kLimit = 300ms;
  auto start = Clock::now();
  // With no signal watch, only the deadline can end the wait.
  UniqueFd fd = ConnectTcp({"127.0.0.1", host.port()}, nullptr, kLimit);
  auto took = Clock::now() - start;
  EXPECT_FALSE(fd.valid());
  std::printf("gave up after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_GE(took, kLimit);  // it was waiting, not refused
  EXPECT_LT(took, 3s);
}

// SIGTERM during the connect ends it.
TEST(ConnectTcp, EndsOnATerminatingSignal) {
  FullListener host;
  ASSERT_NE(host.port(), 0);
  // In place before the thread that sends SIGTERM starts: the default action of that signal would
  // end the test process.
  SignalWatch signals;
  auto start = Clock::now();
  std::thread terminator([] {
    std::this_thread::sleep_for(200ms);
    kill(getpid(), SIGTERM);
  });
  UniqueFd fd = ConnectTcp({"127.0.0.1", host.port()}, &signals);
  auto took = Clock::now() - start;
  // Joined before the checks, since destroying a std::thread that is still joinable ends the
  // program.
  terminator.join();
  EXPECT_FALSE(fd.valid());
  EXPECT_TRUE(signals.Raised());
  std::printf("ended %lld ms after the start, the signal at 200 ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_LT(took, 3s);  // the limit is 10 s
}

}  // namespace
}  // namespace platform
