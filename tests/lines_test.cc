// The real programs on every kind of line a Linux host hands a door.
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "tests/loopback.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/text_support.h"
#include "tools/sample_bbs.h"

namespace {

using testing_support::Occurrences;

using namespace std::chrono_literals;
using testing_support::ProgramOptions;
using testing_support::RunningProgram;

struct LinesTest : ::testing::Test {
  LinesTest() {
    inst = samplebbs::BuildFriendlySample(dir.path() / "bbs", std::time(nullptr));
    samplebbs::DropFile d;
    d.port = "COM1";
    samplebbs::WriteDorinfo(inst.node, d);
  }
  ProgramOptions Options(const std::string& program, std::vector<std::string> args = {}) {
    return testing_support::DoorOptions(program, inst.root, inst.node, std::move(args));
  }
  testing_support::TempDir dir;
  samplebbs::Installation inst;
};

// A pseudo-terminal pair stands in for the serial line: the door opens the
// slave as its COM port, the test is the caller on the master.
int OpenPtyMaster(std::string& slave_path) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  slave_path = ptsname(master);
  return master;
}

TEST_F(LinesTest, SerialLineScannerAndListerRuns) {
  for (const std::string program : {TOLVEX_PATH, KIMBRA_PATH}) {
    std::string slave;
    int master = OpenPtyMaster(slave);
    ASSERT_GE(master, 0);
    ProgramOptions o = Options(program, {"C:\\FILES\\PROG"});
    o.fossil_setting = slave;
    o.peer_fd = master;
    RunningProgram p(o);
    if (program == TOLVEX_PATH) {
      ASSERT_TRUE(p.WaitForRemote("days): "));
      p.SendRemote("\r");
      ASSERT_TRUE(p.AnswerUntil("Continue? [Y/n]:", "y", "Press [ANY] key to continue:", true))
          << p.remote_output().substr(p.remote_output().size() > 300 ? p.remote_output().size() - 300 : 0);
      EXPECT_NE(p.remote_output().find("123456789 "), std::string::npos);
    } else {
      ASSERT_TRUE(p.AnswerUntil(">ackscroll :", "C", "Press [ANY] key to continue:", true))
          << p.remote_output().size() << " local: " << p.local_output();
      EXPECT_NE(p.remote_output().find("PROG18.ZIP"), std::string::npos);
    }
    p.SendRemote("x");
    EXPECT_EQ(p.Wait(), 0) << program;
    EXPECT_NE(p.remote_output().find(" - "), std::string::npos);
  }
}

TEST_F(LinesTest, SerialLineHangUpEndsTheRun) {
  std::string slave;
  int master = OpenPtyMaster(slave);
  ASSERT_GE(master, 0);
  ProgramOptions o = Options(TOLVEX_PATH);
  o.fossil_setting = slave;
  o.peer_fd = master;
  RunningProgram p(o);
  ASSERT_TRUE(p.WaitForRemote("days): "));
  auto hung_up = std::chrono::steady_clock::now();
  p.CloseRemote();
  EXPECT_EQ(p.Wait(5s), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - hung_up, 1500ms);  // a second, plus the exit's half
  EXPECT_TRUE(p.local_output().ends_with("*** NO CARRIER DETECTED ***"));
}

// The caller's terminal stops the output (XOFF) as the call ends: the
// exit waits for it no longer than 30 s without a byte moving, then ends
// with the exit code it was ending with, and the log says what happened.
TEST_F(LinesTest, ACallerWhoStopsTakingTheEndHoldsTheDoorThirtySecondsAtMost) {
  std::string slave;
  int master = OpenPtyMaster(slave);
  ASSERT_GE(master, 0);
  ProgramOptions o = Options(TOLVEX_PATH, {"--log", (dir.path() / "doors.log").string()});
  o.fossil_setting = slave;
  o.peer_fd = master;
  RunningProgram p(o);
  ASSERT_TRUE(p.WaitForRemote("days): "));
  p.SendRemote("\r");
  ASSERT_TRUE(p.AnswerUntil("Continue? [Y/n]:", "y", "Press [ANY] key to continue:", true));
  size_t shown = p.remote_output().size();
  auto stopped = std::chrono::steady_clock::now();
  p.SendRemote("\x13x");
  std::optional<int> code = p.Wait(60s);
  auto waited = std::chrono::steady_clock::now() - stopped;
  EXPECT_EQ(code, 0);
  EXPECT_GE(waited, 29s);
  EXPECT_EQ(p.remote_output().size(), shown);
  std::ostringstream text;
  text << std::ifstream(dir.path() / "doors.log").rdbuf();
  EXPECT_NE(text.str().find(
                "tolvex: the caller took nothing for 30 s at the end of the call; the rest of it was dropped"),
            std::string::npos)
      << text.str();
}

TEST_F(LinesTest, TelnetFramingOverTcp) {
  // A description holding FFh, and a listener on loopback.
  samplebbs::WriteFilesBbs(inst.files / "uploads", {"DEMO.ZIP     Price \xff 5 dollars"});
  auto [caller, served] = testing_support::LoopbackPair();
  ASSERT_GE(caller, 0);
  ASSERT_GE(served, 0);
  ProgramOptions o = Options(TOLVEX_PATH);
  o.door_fd = served;
  o.peer_fd = caller;
  o.fossil_setting = "telnet:3";
  RunningProgram p(o);
  ASSERT_TRUE(p.WaitForRemote("days): "));
  // The caller's client negotiates while typing: none of it is a key.
  p.SendRemote(
      std::string("\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"
                  "9\xff\xf1\r\n",
                  17));
  ASSERT_TRUE(p.WaitForRemote("Continue? [Y/n]:"));
  EXPECT_NE(p.remote_output().find("days): 9\r\n"), std::string::npos);
  EXPECT_NE(p.remote_output().find("Price \xff\xff 5 dollars"), std::string::npos);
  EXPECT_NE(p.local_output().find("Price \xff 5 dollars"), std::string::npos);
  ASSERT_TRUE(p.AnswerUntil("Continue? [Y/n]:", "y", "Press [ANY] key to continue:", true));
  p.SendRemote("x");
  EXPECT_EQ(p.Wait(), 0);
}

// A network namespace of the test's own, its loopback up and its local
// ports the one `port`: a connect to that port, where nobody listens,
// then meets itself every time. Back in the test's own namespace after.
class OnePortNetwork {
 public:
  explicit OnePortNetwork(uint16_t port) : own_(open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC)) {
    if (own_ < 0 || unshare(CLONE_NEWNET) != 0) return;
    entered_ = true;
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq lo{};
    std::snprintf(lo.ifr_name, sizeof lo.ifr_name, "lo");
    bool up = sock >= 0 && ioctl(sock, SIOCGIFFLAGS, &lo) == 0;
    lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
    up = up && ioctl(sock, SIOCSIFFLAGS, &lo) == 0;
    if (sock >= 0) close(sock);
    std::ofstream range("/proc/sys/net/ipv4/ip_local_port_range");
    range << port << " " << port << "\n";
    range.close();
    ready_ = up && range.good();
  }
  ~OnePortNetwork() {
    if (entered_) setns(own_, CLONE_NEWNET);
    if (own_ >= 0) close(own_);
  }
  bool ready() const { return ready_; }

 private:
  int own_;
  bool entered_ = false;
  bool ready_ = false;
};

// The door's own connection to a port where nobody listens, made from that
// same port: the socket connected to itself is refused as a failed connect,
// never taken as the caller's line (which would read the door's own prompt
// as keys and wait for ever).
TEST_F(LinesTest, AConnectionToItselfIsNoCallersLine) {
  if (geteuid() != 0) GTEST_SKIP() << "a network namespace needs root";
  constexpr uint16_t kPort = 45678;
  OnePortNetwork network(kPort);
  if (!network.ready()) GTEST_SKIP() << "no network namespace of the test's own here";
  ProgramOptions o = Options(TOLVEX_PATH);
  o.fossil_setting = "tcp:127.0.0.1:" + std::to_string(kPort);
  RunningProgram p(o);
  EXPECT_EQ(p.Wait(10s), 0);
  EXPECT_NE(p.local_output().find("#ERROR: Fossil driver not found!"), std::string::npos) << p.local_output();
  EXPECT_EQ(p.local_output().find("Scan how many days back?"), std::string::npos);
}

TEST_F(LinesTest, TelnetHandleFromDoor32Sys) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  samplebbs::WriteBytes(inst.node / "DOOR32.SYS", "2\r\n3\r\n38400\r\nHost\r\n1\r\nJohn\r\n");
  ProgramOptions o = Options(TOLVEX_PATH);
  o.door_fd = pair[1];
  o.peer_fd = pair[0];
  o.fossil_setting = "telnet:door32";
  RunningProgram p(o);
  EXPECT_TRUE(p.WaitForRemote("days): "));
  p.CloseRemote();
  EXPECT_EQ(p.Wait(), 1);
}

TEST_F(LinesTest, StandardStreamsOnAPseudoTerminal) {
  ProgramOptions o = Options(TOLVEX_PATH);
  o.stdio_pty = true;
  o.fossil_setting = "stdio";
  o.env["DOOR_LOCAL_SCREEN"] = (dir.path() / "local.log").string();
  RunningProgram p(o);
  ASSERT_TRUE(p.WaitForRemote("days): "));
  p.SendRemote("12\r");
  ASSERT_TRUE(p.WaitForRemote("Continue? [Y/n]:"));
  // Each line once: the door's echo and no echo of the terminal's own.
  EXPECT_EQ(Occurrences(p.remote_output(), "days): 12\r\n"), 1u);
  EXPECT_EQ(Occurrences(p.remote_output(), "Area: 1   General Uploads\r\n"), 1u);
  auto hung_up = std::chrono::steady_clock::now();
  p.CloseRemote();
  EXPECT_EQ(p.Wait(5s), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - hung_up, 1500ms);
  std::ifstream local(dir.path() / "local.log", std::ios::binary);
  std::stringstream ss;
  ss << local.rdbuf();
  EXPECT_NE(ss.str().find("Area: 1   General Uploads"), std::string::npos);
  EXPECT_TRUE(ss.str().ends_with("*** NO CARRIER DETECTED ***"));
}

TEST_F(LinesTest, UnsetSettingMeansTheSerialDevice) {
  // COM4 without FOSSIL_COM4 is /dev/ttyS3; where that cannot be opened as
  // a terminal, there is no driver for the port.
  samplebbs::DropFile d;
  d.port = "COM4";
  samplebbs::WriteDorinfo(inst.node, d);
  termios t;
  int fd = open("/dev/ttyS3", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  bool usable = fd >= 0 && tcgetattr(fd, &t) == 0;
  if (fd >= 0) close(fd);
  if (usable) GTEST_SKIP() << "/dev/ttyS3 is a usable port here";
  RunningProgram p(Options(TOLVEX_PATH));
  p.CloseLocal();
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.local_output(), "#ERROR: Fossil driver not found!\r\n");
}

struct TcpCase {
  const char* name;
  const char* setting;  // FOSSIL_COM1 without the port
  int family;           // of the host's socket
  bool telnet;
  const char* program;
};

std::string TcpCaseName(const ::testing::TestParamInfo<TcpCase>& info) { return info.param.name; }
void PrintTo(const TcpCase& c, std::ostream* os) { *os << c.name; }

struct TcpLines : LinesTest, ::testing::WithParamInterface<TcpCase> {};

// The host listens on a loopback port and the door connects to it: the
// test is the host's relay and the caller. It sees the listing, with
// telnet framing or the bytes as they are, types the keys, and hangs up:
// a lost carrier.
TEST_P(TcpLines, TheDoorConnectsToTheHost) {
  const TcpCase& c = GetParam();
  if (std::string(c.setting).find("localhost") != std::string::npos) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo("localhost", nullptr, &hints, &found) != 0) GTEST_SKIP() << "localhost has no IPv4 address here";
    freeaddrinfo(found);
  }
  testing_support::Loopback host(c.family);
  if (host.port() == 0 && c.family == AF_INET6) GTEST_SKIP() << "no ::1 here";
  ASSERT_NE(host.port(), 0);
  samplebbs::WriteFilesBbs(inst.files / "uploads", {"DEMO.ZIP     Price \xff 5 dollars"});
  bool scanner = std::string(c.program) == TOLVEX_PATH;
  ProgramOptions o =
      Options(c.program, scanner ? std::vector<std::string>{} : std::vector<std::string>{"C:\\FILES\\UPLOADS"});
  o.fossil_setting = c.setting + std::to_string(host.port());
  o.caller_listener = host.Release();
  RunningProgram p(o);
  if (scanner) {
    ASSERT_TRUE(p.WaitForRemote("days): ")) << p.local_output();
    // A telnet client negotiates while the caller types: none of it is a key.
    p.SendRemote(c.telnet ? std::string("\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"
                                        "9\xff\xf1\r\n",
                                        17)
                          : std::string("9\r"));
    ASSERT_TRUE(p.WaitForRemote("dollars")) << p.remote_output();
    EXPECT_NE(p.remote_output().find("days): 9\r\n"), std::string::npos);
  }
  ASSERT_TRUE(p.AnswerUntil("Continue? [Y/n]:", "y", "Press [ANY] key to continue:", true)) << p.remote_output();
  EXPECT_NE(p.remote_output().find(c.telnet ? "Price \xff\xff 5 dollars" : "Price \xff 5 dollars"), std::string::npos);
  ASSERT_TRUE(p.WaitForLocal("Press [ANY] key to continue:"));
  EXPECT_NE(p.local_output().find("Price \xff 5 dollars"), std::string::npos);
  p.CloseRemote();
  EXPECT_EQ(p.Wait(5s), 1);
  EXPECT_TRUE(p.local_output().ends_with("*** NO CARRIER DETECTED ***")) << p.local_output();
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, TcpLines,
    ::testing::Values(TcpCase{"TolvexRawIpv4", "tcp:127.0.0.1:", AF_INET, false, TOLVEX_PATH},
                      TcpCase{"TolvexTelnetByName", "telnet-tcp:localhost:", AF_INET, true, TOLVEX_PATH},
                      TcpCase{"KimbraRawIpv6", "tcp:[::1]:", AF_INET6, false, KIMBRA_PATH},
                      TcpCase{"KimbraTelnetIpv4", "telnet-tcp:127.0.0.1:", AF_INET, true, KIMBRA_PATH}),
    TcpCaseName);

// A host that never takes the connection holds the door no longer than a
// terminating signal lets it.
TEST_F(LinesTest, ASignalEndsTheConnectToTheHost) {
  testing_support::Loopback host(AF_INET, testing_support::Loopback::Kind::kFull);
  ASSERT_NE(host.port(), 0);
  ProgramOptions o = Options(TOLVEX_PATH);
  o.fossil_setting = "tcp:127.0.0.1:" + std::to_string(host.port());
  RunningProgram p(o);
  // Longer than the alarm before the report of a missing driver (1.3 s):
  // the door is still connecting.
  p.PumpFor(2s);
  ASSERT_EQ(p.local_output().find("Fossil driver"), std::string::npos);
  ASSERT_FALSE(p.Exited());
  auto signalled = std::chrono::steady_clock::now();
  p.Signal(SIGTERM);
  auto code = p.Wait(15s);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
  std::printf("ended %lld ms after the signal, with %d\n", static_cast<long long>(took.count()), code.value_or(-1));
  ASSERT_TRUE(code.has_value());
  // The alarm and the report take 1.3 s; the connect's own limit would
  // end it 8 s after the signal.
  EXPECT_LT(took, 5s);
  EXPECT_NE(p.local_output().find("#ERROR: Fossil driver not found!"), std::string::npos) << p.local_output();
}

}  // namespace
