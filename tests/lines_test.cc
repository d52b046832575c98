// The real programs on every kind of line a Linux host hands a door.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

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
      ASSERT_TRUE(p.AnswerUntil(">ackscroll :", "C", "Press [ANY] key to continue:", true)) << p.remote_output().size() << " local: " << p.local_output();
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

TEST_F(LinesTest, TelnetFramingOverTcp) {
  // A description holding FFh, and a listener on loopback.
  samplebbs::WriteFilesBbs(inst.files / "uploads", {"DEMO.ZIP     Price \xff 5 dollars"});
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  int served = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  ProgramOptions o = Options(TOLVEX_PATH);
  o.door_fd = served;
  o.peer_fd = caller;
  o.fossil_setting = "telnet:3";
  RunningProgram p(o);
  ASSERT_TRUE(p.WaitForRemote("days): "));
  // The caller's client negotiates while typing: none of it is a key.
  p.SendRemote(std::string("\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0" "9\xff\xf1\r\n", 17));
  ASSERT_TRUE(p.WaitForRemote("Continue? [Y/n]:"));
  EXPECT_NE(p.remote_output().find("days): 9\r\n"), std::string::npos);
  EXPECT_NE(p.remote_output().find("Price \xff\xff 5 dollars"), std::string::npos);
  EXPECT_NE(p.local_output().find("Price \xff 5 dollars"), std::string::npos);
  ASSERT_TRUE(p.AnswerUntil("Continue? [Y/n]:", "y", "Press [ANY] key to continue:", true));
  p.SendRemote("x");
  EXPECT_EQ(p.Wait(), 0);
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

}  // namespace
