// Both doors started as today's Linux hosts start them, from nothing but a
// command line: the host's drop file in a node directory of its own, the
// door in its own directory, an environment of the host's making, and the
// caller on a pseudo-terminal, a TCP connection the door makes, a socket it
// inherits, or a serial line.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ProgramOptions;
using testing_support::RunningProgram;

constexpr time_t kDay = 24 * 60 * 60;
constexpr char kEnd[] = "Press [ANY] key to continue:";

std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

std::string Dorinfo(const std::string& port, const std::string& speed, const std::string& graphics) {
  return CrLf({"SAMPLE BBS", "JOHN", "SYSOP", port, speed, "0", "JANE", "CALLER", "ANYTOWN", graphics, "20", "60"});
}

std::string Door32(int type, int handle, const std::string& record = "1", const std::string& name = "Jane Caller") {
  return CrLf({std::to_string(type), std::to_string(handle), "115200", "SAMPLE HOST 1.0", record, name, "jane", "20",
               "58", "1", "2"});
}

constexpr char kPassword[] = "HUSH-HUSH-42";

// The 52-line form; line 11 is the caller's password.
std::string DoorSys(const std::string& port, const std::string& last_call, int page_length) {
  std::vector<std::string> l(52, "0");
  l[0] = port;
  l[1] = "115200";
  l[3] = "2";
  l[9] = "JANE CALLER";
  l[10] = kPassword;
  l[14] = "20";
  l[16] = last_call;
  l[19] = "GR";
  l[20] = std::to_string(page_length);
  l[25] = "7";
  return CrLf(l);
}

// MM/DD/YY of a day `days` before today, as DOOR.SYS writes it.
std::string SlashDate(int days) {
  std::string d = samplebbs::LastCallText(std::time(nullptr) - days * kDay);
  d[2] = d[5] = '/';
  return d;
}

// Whether the listing line of `name` carries the new-file star.
bool Starred(const std::string& out, const std::string& name) {
  size_t at = out.find(name);
  if (at == std::string::npos) return false;
  std::string line = out.substr(at, out.find("\r\n", at) - at);
  return line.find('*') != std::string::npos;
}

struct Listen {
  Listen() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, 1);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~Listen() { close(fd); }
  int fd = -1;
  int port = 0;
};

// A serial line: the door opens the slave side by its path, the test is
// the modem on the master side.
struct SerialPty {
  SerialPty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master);
    unlockpt(master);
    char name[64];
    ptsname_r(master, name, sizeof name);
    path = name;
    // Held open so that the line stays up between the door's opens.
    slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~SerialPty() { close(slave); }
  int master = -1;  // the runner owns it as the caller's end
  int slave = -1;
  std::string path;
};

enum class Host { kPtyDorinfo, kPtyDoor32, kTcp, kInheritedTelnet, kSerialDoorSys };

const char* HostName(Host h) {
  switch (h) {
    case Host::kPtyDorinfo: return "PtyDorinfo2";
    case Host::kPtyDoor32: return "PtyDoor32";
    case Host::kTcp: return "TcpConnect";
    case Host::kInheritedTelnet: return "InheritedTelnet";
    case Host::kSerialDoorSys: return "SerialDoorSys";
  }
  return "?";
}

// What the caller must see under a host: the page length, and the day new
// files count from.
struct Expected {
  int rows;
  int days;  // the scan window's default, and kimbra's star
};

class HostTest : public ::testing::TestWithParam<Host> {
 protected:
  HostTest() {
    inst = samplebbs::BuildFriendlySample(dir.path() / "bbs", std::time(nullptr));
    // The host writes no EXITINFO.BBS and no DORINFO1.DEF for this node.
    fs::remove(inst.node / "EXITINFO.BBS");
    fs::remove(inst.node / "DORINFO1.DEF");
    node = dir.path() / "host" / "node2";
    door = dir.path() / "doors";
    fs::create_directories(node);
    fs::create_directories(door);
  }

  // The door as the host runs it: in its own directory, with only the
  // variables configured for it, everything else on the command line.
  ProgramOptions Door(const std::string& program, std::vector<std::string> args) {
    ProgramOptions o;
    o.program = program;
    o.cwd = door;
    o.clean_environment = true;
    o.env = {{"PATH", "/usr/bin:/bin"}};
    o.args = {"--drive", "C=" + inst.root.string(), "--ra", "C:\\BBS"};
    o.args.insert(o.args.end(), args.begin(), args.end());
    return o;
  }

  // Sets up the host's drop file and line for `host`; the program's own
  // arguments go last.
  Expected Prepare(Host host, ProgramOptions& o, const std::vector<std::string>& program_args) {
    Expected e{};
    std::vector<std::string> args;
    switch (host) {
      case Host::kPtyDorinfo:
        samplebbs::WriteBytes(node / "DORINFO2.DEF", Dorinfo("COM1", "57600", "2"));
        args = {"-d", node.string(), "--node", "2", "-l", "stdio"};
        o.stdio_pty = true;
        o.stdio_rows = 8;
        e = {8, 7};
        break;
      case Host::kPtyDoor32:
        samplebbs::WriteBytes(node / "door32.sys", Door32(2, -1));
        args = {"--dropfile=" + (node / "door32.sys").string(), "--rows", "9", "--new-days", "5"};
        o.stdio_pty = true;
        e = {9, 5};
        break;
      case Host::kTcp:
        samplebbs::WriteBytes(node / "DOOR32.SYS", Door32(2, 0));
        args = {"-d", (node / "DOOR32.SYS").string(), "--line", "tcp:127.0.0.1:" + std::to_string(listen.port),
                "--rows", "7"};
        e = {7, 7};
        break;
      case Host::kInheritedTelnet: {
        int pair[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
        o.door_fd = pair[1];
        o.peer_fd = pair[0];
        samplebbs::WriteBytes(node / "DOOR32.SYS", Door32(2, 3));
        args = {"-d", (node / "DOOR32.SYS").string(), "--rows", "10"};
        e = {10, 7};
        break;
      }
      case Host::kSerialDoorSys:
        samplebbs::WriteBytes(node / "door.sys", DoorSys("COM1:", SlashDate(3), 10));
        o.peer_fd = serial.master;
        args = {"-d", (node / "door.sys").string(), "-l", serial.path};
        e = {10, 3};
        break;
    }
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.args.insert(o.args.end(), program_args.begin(), program_args.end());
    return e;
  }

  void Connect(Host host, RunningProgram& p) {
    if (host == Host::kTcp) {
      ASSERT_TRUE(p.AcceptRemote(listen.fd));
    }
  }

  testing_support::TempDir dir;
  samplebbs::Installation inst;
  fs::path node;
  fs::path door;
  Listen listen;
  SerialPty serial;
};

// Plays the caller through a whole run: the scan window's default, every
// page prompt, the end prompt.
void Converse(RunningProgram& p, bool tolvex, const std::string& window_answer) {
  if (tolvex) {
    ASSERT_TRUE(p.WaitForRemote("days): ")) << p.remote_output();
    p.SendRemote(window_answer);
    ASSERT_TRUE(p.AnswerUntil("Continue? [Y/n]:", "y", kEnd, true));
  } else {
    ASSERT_TRUE(p.AnswerUntil(">ackscroll :", "C", kEnd, true)) << p.remote_output();
  }
  p.SendRemote("x");
  EXPECT_EQ(p.Wait(), 0);
}

// What the caller sees under the start the doors were first made for: the
// pair in the current directory, whose record gives the screen length and
// the last call.
std::string SpecifiedSession(const samplebbs::Installation& inst, const std::string& program,
                             const std::vector<std::string>& args, Expected e) {
  samplebbs::DropFile d;
  d.port = "COM1";
  samplebbs::WriteDorinfo(inst.node, d);
  samplebbs::UserRecord u;
  u.last_call = samplebbs::LastCallText(std::time(nullptr) - e.days * kDay);
  u.security = 20;
  u.screen_length = static_cast<uint16_t>(e.rows);
  samplebbs::WriteExitinfo(inst.node, u);
  ProgramOptions o = testing_support::DoorOptions(program, inst.root, inst.node, args);
  o.remote_socket = true;
  RunningProgram p(o);
  Converse(p, program == std::string(TOLVEX_PATH), "\r");
  fs::remove(inst.node / "DORINFO1.DEF");
  fs::remove(inst.node / "EXITINFO.BBS");
  return p.remote_output();
}

// The caller sees what a caller with that record sees under the specified
// start: the colours, the pages at the host's length, the new files from
// the right day.
TEST_P(HostTest, TolvexRunsFromItsCommandLine) {
  Host host = GetParam();
  ProgramOptions o = Door(TOLVEX_PATH, {});
  Expected e = Prepare(host, o, {});
  RunningProgram p(o);
  Connect(host, p);
  // A telnet client negotiates as it answers: none of that is a key.
  Converse(p, true, host == Host::kInheritedTelnet ? std::string("\xff\xfb\x1f\r\n") : std::string("\r"));
  const std::string& out = p.remote_output();
  EXPECT_NE(out.find("(Enter = " + std::to_string(e.days) + " days): "), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[33;1mScan how many days back?"), std::string::npos);
  EXPECT_NE(out.find("Continue? [Y/n]:"), std::string::npos);
  EXPECT_EQ(out.find(kPassword), std::string::npos);
  EXPECT_EQ(out, SpecifiedSession(inst, TOLVEX_PATH, {}, e));
  if (host == Host::kSerialDoorSys) {
    termios t{};
    ASSERT_EQ(tcgetattr(serial.slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
  }
}

TEST_P(HostTest, KimbraRunsFromItsCommandLine) {
  Host host = GetParam();
  ProgramOptions o = Door(KIMBRA_PATH, {});
  Expected e = Prepare(host, o, {"C:\\FILES\\UPLOADS"});
  RunningProgram p(o);
  Connect(host, p);
  ASSERT_TRUE(p.WaitForRemote(">ackscroll :")) << p.remote_output();
  // The backscroll log is the node's, not in the door's shared directory.
  EXPECT_TRUE(fs::exists(node / "kimbra.$$$"));
  EXPECT_FALSE(fs::exists(door / "kimbra.$$$"));
  Converse(p, false, "");
  const std::string& out = p.remote_output();
  EXPECT_TRUE(Starred(out, "DEMO.ZIP"));
  EXPECT_EQ(Starred(out, "QEDIT30.ZIP"), e.days > 2);
  EXPECT_FALSE(Starred(out, "OLDNEWS.TXT"));
  EXPECT_FALSE(fs::exists(node / "kimbra.$$$"));
  EXPECT_EQ(out, SpecifiedSession(inst, KIMBRA_PATH, {"C:\\FILES\\UPLOADS"}, e));
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostTest,
                         ::testing::Values(Host::kPtyDorinfo, Host::kPtyDoor32, Host::kTcp, Host::kInheritedTelnet,
                                           Host::kSerialDoorSys),
                         [](const ::testing::TestParamInfo<Host>& param) { return HostName(param.param); });

// The pair DORINFO1.DEF and EXITINFO.BBS in a node directory that -d names
// gives the caller the very bytes of a start in that directory.
TEST(SpecifiedPair, NamedDirectoryGivesTheSameSession) {
  testing_support::TempDir dir;
  samplebbs::Installation inst = samplebbs::BuildFriendlySample(dir.path(), std::time(nullptr));
  samplebbs::DropFile d;
  d.port = "COM1";
  samplebbs::WriteDorinfo(inst.node, d);
  fs::path elsewhere = dir.path() / "doors";
  fs::create_directories(elsewhere);
  struct Run {
    std::string program;
    std::vector<std::string> args;
    std::string prompt, key;
  } runs[] = {{TOLVEX_PATH, {}, "Continue? [Y/n]:", "y"}, {KIMBRA_PATH, {"C:\\FILES\\PROG"}, ">ackscroll :", "C"}};
  for (const Run& r : runs) {
    std::string outputs[2];
    for (int named = 0; named < 2; ++named) {
      std::vector<std::string> args = r.args;
      if (named) args.insert(args.begin(), {"-d", inst.node.string()});
      ProgramOptions o = testing_support::DoorOptions(r.program, inst.root, inst.node, args);
      if (named) o.cwd = elsewhere;
      o.remote_socket = true;
      RunningProgram p(o);
      if (r.program == std::string(TOLVEX_PATH)) {
        EXPECT_TRUE(p.WaitForRemote("days): "));
        p.SendRemote("\r");
      }
      EXPECT_TRUE(p.AnswerUntil(r.prompt, r.key, kEnd, true)) << r.program;
      p.SendRemote("x");
      EXPECT_EQ(p.Wait(), 0);
      outputs[named] = p.remote_output();
      EXPECT_FALSE(fs::exists(elsewhere / "kimbra.$$$"));
    }
    EXPECT_GT(outputs[0].size(), 1000u);
    EXPECT_EQ(outputs[0], outputs[1]) << r.program;
  }
}

}  // namespace
