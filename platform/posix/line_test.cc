#include "platform/posix/line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/unique_fd.h"
#include "tests/handed_over.h"
#include "tests/loopback.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

using testing_support::Loopback;

std::string ReadSome(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 5000) != 1) return "";
  char buf[256];
  ssize_t n = read(fd, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

void WriteAll(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// What the line gives of what the host sent, once it has arrived.
std::string ReceiveFrom(Line& line) {
  pollfd p{line.read_fd(), POLLIN, 0};
  if (poll(&p, 1, 5000) != 1) return "";
  char buf[256];
  LineRead got = line.Receive(buf);
  return std::string(buf, got.count);
}

struct Framing {
  const char* prefix;
  std::string sent_by_door, on_the_wire;       // the door's bytes and what the host gets
  std::string sent_by_host, received_by_door;  // the host's bytes and what the door gets
};

// The door connects to the host's port and the bytes go as they are, or
// with telnet framing; the socket is the line's, and goes with it.
TEST(Line, ConnectsToAListeningHost) {
  const Framing cases[] = {
      {"tcp:",
       "a\xff"
       "b\r\n",
       "a\xff"
       "b\r\n",
       "\xff\xfb\x1fk\x7f", "\xff\xfb\x1fk\x7f"},
      {"telnet-tcp:",
       "a\xff"
       "b\r\n",
       "a\xff\xff"
       "b\r\n",
       "\xff\xfb\x1fk\r\n", "k\r"},
  };
  SignalWatch signals;
  for (const Framing& c : cases) {
    Loopback host(AF_INET);
    ASSERT_NE(host.port(), 0);
    std::string setting = std::string(c.prefix) + "127.0.0.1:" + std::to_string(host.port());
    std::unique_ptr<Line> line = OpenLine(1, setting, {&signals}).line;
    ASSERT_NE(line, nullptr) << setting;
    UniqueFd peer(host.Accept());
    ASSERT_TRUE(peer.valid()) << setting;
    int nodelay = 0;
    socklen_t len = sizeof nodelay;
    ASSERT_EQ(getsockopt(line->read_fd(), IPPROTO_TCP, TCP_NODELAY, &nodelay, &len), 0);
    EXPECT_NE(nodelay, 0) << setting;
    EXPECT_NE(fcntl(line->read_fd(), F_GETFD) & FD_CLOEXEC, 0) << setting;
    EXPECT_EQ(line->Send(c.sent_by_door, signals), LineState::kUp);
    EXPECT_EQ(ReadSome(peer.get()), c.on_the_wire) << setting;
    WriteAll(peer.get(), c.sent_by_host);
    EXPECT_EQ(ReceiveFrom(*line), c.received_by_door) << setting;
    EXPECT_EQ(line->TerminalRows(), std::nullopt) << setting;
    // The host hangs up: the line is down.
    peer.Reset();
    pollfd p{line->read_fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    char buf[16];
    EXPECT_EQ(line->Receive(buf).state, LineState::kHungUp) << setting;
    // The line goes and its socket with it.
    int fd = line->read_fd();
    line.reset();
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << setting;
  }
}

TEST(Line, ConnectsToABracketedIpv6Address) {
  Loopback host(AF_INET6);
  if (host.port() == 0) GTEST_SKIP() << "no ::1 here";
  std::unique_ptr<Line> line = OpenLine(1, "tcp:[::1]:" + std::to_string(host.port())).line;
  ASSERT_NE(line, nullptr);
  UniqueFd peer(host.Accept());
  ASSERT_TRUE(peer.valid());
  SignalWatch signals;
  EXPECT_EQ(line->Send("hi", signals), LineState::kUp);
  EXPECT_EQ(ReadSome(peer.get()), "hi");
}

// A name is looked up; of its addresses, the one that takes the
// connection is used (localhost may be ::1 first, where nobody listens).
TEST(Line, ConnectsToAName) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo("localhost", nullptr, &hints, &found) != 0) GTEST_SKIP() << "localhost has no IPv4 address here";
  freeaddrinfo(found);
  Loopback host(AF_INET);
  std::unique_ptr<Line> line = OpenLine(1, "telnet-tcp:localhost:" + std::to_string(host.port())).line;
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(UniqueFd(host.Accept()).valid());
}

// A port where nobody listens gives no line, at once.
TEST(Line, ARefusedConnectionGivesNoLineAtOnce) {
  for (const char* prefix : {"tcp:", "telnet-tcp:"}) {
    Loopback nobody(AF_INET, Loopback::Kind::kBound);
    ASSERT_NE(nobody.port(), 0);
    auto start = Clock::now();
    EXPECT_EQ(OpenLine(1, prefix + std::string("127.0.0.1:") + std::to_string(nobody.port())).line, nullptr) << prefix;
    auto took = Clock::now() - start;
    std::printf("refused after %lld us\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    EXPECT_LT(took, 3s) << prefix;  // at once: well under the connect's limit of 10 s
  }
}

TEST(Line, MalformedTcpSettingsGiveNoLine) {
  for (const char* setting : {"tcp:",
                              "tcp:host",
                              "tcp:host:",
                              "tcp:host:0",
                              "tcp:host:99999",
                              "tcp:host:65536",
                              "tcp:host:123456",
                              "tcp:host:12ab",
                              "tcp:host:-1",
                              "tcp:host:+80",
                              "tcp:host: 80",
                              "tcp::2323",
                              "tcp:::1:2323",
                              "tcp:[::1]",
                              "tcp:[]:2323",
                              "tcp:[::1:2323",
                              "tcp:[[::1]]:2323",
                              "telnet-tcp:",
                              "telnet-tcp:host",
                              "telnet-tcp:host:0",
                              "tcp-telnet:127.0.0.1:23",
                              "TCP:127.0.0.1:23"}) {
    auto start = Clock::now();
    EXPECT_EQ(OpenLine(1, std::string(setting)).line, nullptr) << setting;
    EXPECT_LT(Clock::now() - start, 3s) << setting;
  }
}

struct TempDirectory {
  TempDirectory() {
    char name[] = "/tmp/line_test.XXXXXX";
    if (mkdtemp(name) != nullptr) path = name;
  }
  ~TempDirectory() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

// A descriptor made here without close-on-exec, as one the host handed
// over would be; -1 when it could not be made.
int Uninherited(int fd) {
  if (fd >= 0) fcntl(fd, F_SETFD, 0);
  return fd;
}

// Only a connected stream socket or a terminal open both ways that came
// from the host can be the caller's line, whichever setting names it.
TEST(Line, AnInheritedDescriptorMustBeAConnectionFromTheHost) {
  TempDirectory dir;
  int pair[2];
  ASSERT_TRUE(testing_support::HandedOverPair(pair));
  UniqueFd unix_end(pair[0]), unix_peer(pair[1]);
  Loopback tcp_host(AF_INET);
  UniqueFd tcp_end(Uninherited(tcp_host.Connect())), tcp_peer(tcp_host.Accept());
  UniqueFd listening(Uninherited(socket(AF_INET, SOCK_STREAM, 0)));
  ASSERT_EQ(listen(listening.get(), 1), 0);
  UniqueFd udp(Uninherited(socket(AF_INET, SOCK_DGRAM, 0)));
  UniqueFd unconnected(Uninherited(socket(AF_INET, SOCK_STREAM, 0)));
  UniqueFd file(open((dir.path / "host.file").c_str(), O_RDWR | O_CREAT, 0600));
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  UniqueFd pipe_read(pipe_ends[0]), pipe_write(pipe_ends[1]);
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  UniqueFd master_fd(master);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  UniqueFd terminal(open(ptsname(master), O_RDWR | O_NOCTTY));
  UniqueFd terminal_read_only(open(ptsname(master), O_RDONLY | O_NOCTTY));
  int own_pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, own_pair), 0);
  UniqueFd own(own_pair[0]), own_peer(own_pair[1]);
  UniqueFd closed(dup(unix_end.get()));
  int closed_number = closed.get();
  closed.Reset();
  struct Case {
    int fd;
    const char* failure;  // empty: a line
  } cases[] = {
      {unix_end.get(), ""},
      {tcp_end.get(), ""},
      {terminal.get(), ""},
      {0, "is standard input, output or error"},
      {1, "is standard input, output or error"},
      {2, "is standard input, output or error"},
      {closed_number, "is not open"},
      {own.get(), "is the door's own"},
      {listening.get(), "is a listening socket"},
      {udp.get(), "is not a stream socket"},
      {unconnected.get(), "is a socket with no connection"},
      {file.get(), "is a file, not a connected socket or a terminal"},
      {pipe_read.get(), "is a pipe, not a connected socket or a terminal"},
      {terminal_read_only.get(), "is a terminal not open for reading and writing"},
  };
  for (const Case& c : cases) {
    for (const char* kind : {"fd:", "telnet:", "telnet-server:"}) {
      std::string setting = kind + std::to_string(c.fd);
      // Each time anew: a descriptor taken is close-on-exec from then on.
      if (c.fd > 2 && c.fd != own.get() && c.fd != closed_number) fcntl(c.fd, F_SETFD, 0);
      // A telnet server's client here never answers: no wait for it.
      LineOpening opened = OpenLine(1, setting, {nullptr, 0ms});
      if (*c.failure == '\0') {
        ASSERT_NE(opened.line, nullptr) << setting << ": " << opened.failure;
        EXPECT_NE(fcntl(c.fd, F_GETFD) & FD_CLOEXEC, 0) << setting;
        continue;
      }
      EXPECT_EQ(opened.line, nullptr) << setting;
      EXPECT_EQ(opened.failure, "descriptor " + std::to_string(c.fd) + " " + c.failure) << setting;
    }
  }
  // Nothing was read from or written to what was refused.
  EXPECT_EQ(std::filesystem::file_size(dir.path / "host.file"), 0u);
}

// The caller's rows where the line is a terminal that knows its size.
TEST(Line, TerminalRowsOfAPseudoTerminal) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  UniqueFd master_fd(master);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave = ptsname(master);
  winsize size{};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  std::unique_ptr<Line> line = OpenLine(1, slave).line;
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->TerminalRows(), std::nullopt);  // 0 rows: it does not know
  size.ws_row = 37;
  size.ws_col = 80;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(line->TerminalRows(), 37);
  EXPECT_EQ(TerminalRowsOf(master), 37);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  UniqueFd a(pair[0]), b(pair[1]);
  EXPECT_EQ(TerminalRowsOf(a.get()), std::nullopt);  // no terminal
}

// The door as the caller's telnet server: its offers go out before
// anything else, the answers are taken in as the line opens (here they are
// there already, as a quick client's would be), and what the caller typed
// meanwhile is the first data.
TEST(Line, ATelnetServerNegotiatesAsItOpens) {
  const std::string offers = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x1f"s;
  struct Case {
    const char* name;
    std::string answers;            // the client's, typed keys among them
    std::string replies;            // what the door answers, after its offers
    std::optional<uint16_t> rows;   // from the first window size
    std::string sent, on_the_wire;  // a CR without binary goes as CR NUL
    std::string received;           // the keys, the ones typed first included
  } cases[] = {
      {"agrees to all",
       "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfd\x00\xff\xfb\x00\xff\xfb\x1f"
       "\xff\xfa\x1f\x00\x50\x00\x25\xff\xf0"
       "7"s,
       "", 37, "a\rb\r\n\xff", "a\rb\r\n\xff\xff", "7"},
      {"refuses all", "\xff\xfe\x01\xff\xfe\x03\xff\xfc\x03\xff\xfe\x00\xff\xfc\x00\xff\xfc\x1fy"s, "", std::nullopt,
       "a\rb\r\n", "a\r\0b\r\n"s, "y"},
      // Asked for what the door did not offer (TERMINAL-TYPE, LINEMODE):
      // refused once, the second asking not answered.
      {"asks for more",
       "\xff\xfb\x18\xff\xfb\x18\xff\xfd\x22\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfd\x00"
       "\xff\xfb\x00\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x00\xff\xf0"
       "\xff\xfa\x1f\x00\x50\x00\x30\xff\xf0"s,
       "\xff\xfe\x18\xff\xfc\x22", std::nullopt, "x", "x", ""},
  };
  for (const Case& c : cases) {
    int pair[2];
    ASSERT_TRUE(testing_support::HandedOverPair(pair));
    UniqueFd door_end(pair[0]), client(pair[1]);
    WriteAll(client.get(), c.answers);
    SignalWatch signals;
    LineOpening opened = OpenLine(1, "telnet-server:" + std::to_string(door_end.get()), {&signals});
    ASSERT_NE(opened.line, nullptr) << c.name << ": " << opened.failure;
    Line& line = *opened.line;
    EXPECT_FALSE(line.UsesStandardStreams());
    EXPECT_EQ(ReadSome(client.get()), offers + c.replies) << c.name;
    EXPECT_EQ(line.TerminalRows(), c.rows) << c.name;
    ASSERT_EQ(line.HoldsReceived(), !c.received.empty()) << c.name;
    if (!c.received.empty()) {
      char buf[64];
      LineRead got = line.Receive(buf);
      EXPECT_EQ(std::string(buf, got.count), c.received) << c.name;
      EXPECT_FALSE(line.HoldsReceived());
    }
    EXPECT_EQ(line.Send(c.sent, signals), LineState::kUp);
    EXPECT_EQ(ReadSome(client.get()), c.on_the_wire) << c.name;
    // A later window size is not taken.
    WriteAll(client.get(), "\xff\xfa\x1f\x00\x50\x00\x11\xff\xf0k"s);
    EXPECT_EQ(ReceiveFrom(line), "k") << c.name;
    EXPECT_EQ(line.TerminalRows(), c.rows) << c.name;
  }
}

// A client that asks for an unoffered option after the session has begun
// is refused at once, without waiting for the door's next output.
TEST(Line, ATelnetServerAnswersDuringTheSession) {
  int pair[2];
  ASSERT_TRUE(testing_support::HandedOverPair(pair));
  UniqueFd door_end(pair[0]), client(pair[1]);
  LineOpening opened = OpenLine(1, "telnet-server:" + std::to_string(door_end.get()), {nullptr, 0ms});
  ASSERT_NE(opened.line, nullptr) << opened.failure;
  ReadSome(client.get());                   // the offers
  WriteAll(client.get(), "\xff\xfd\x05z");  // DO STATUS
  EXPECT_EQ(ReceiveFrom(*opened.line), "z");
  EXPECT_EQ(ReadSome(client.get()), "\xff\xfc\x05");
}

// A client that never answers holds the opening for the limit only, and a
// client that hangs up ends it.
TEST(Line, ATelnetServerWaitsNoLongerThanItsLimit) {
  for (bool hang_up : {false, true}) {
    int pair[2];
    ASSERT_TRUE(testing_support::HandedOverPair(pair));
    UniqueFd door_end(pair[0]), client(pair[1]);
    if (hang_up) {
      ASSERT_EQ(shutdown(client.get(), SHUT_WR), 0);
    }
    auto limit = hang_up ? std::chrono::milliseconds(60s) : 200ms;
    auto start = Clock::now();
    LineOpening opened = OpenLine(1, "telnet-server:" + std::to_string(door_end.get()), {nullptr, limit});
    auto took = Clock::now() - start;
    ASSERT_NE(opened.line, nullptr) << opened.failure;
    if (hang_up) {
      EXPECT_LT(took, limit / 2);  // not the limit: the hang-up ended it
    } else {
      EXPECT_GE(took, limit);
    }
    EXPECT_EQ(opened.line->TerminalRows(), std::nullopt);
  }
}

}  // namespace
}  // namespace platform
