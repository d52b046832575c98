// Both doors started as today's Linux hosts start them, from nothing but a
// command line: the host's drop file in a node directory of its own, the
// door in its own directory, an environment of the host's making, and the
// caller on a pseudo-terminal, a TCP connection the door makes, a socket it
// inherits, or a serial line.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/file_support.h"
#include "tests/log_socket.h"
#include "tests/loopback.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/text_support.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using testing_support::LogSocket;
using testing_support::ReadFile;
using namespace std::chrono_literals;
using testing_support::kEndPrompt;
using testing_support::ProgramOptions;
using testing_support::RunningProgram;

constexpr time_t kDay = 24 * 60 * 60;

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
    inst_ = samplebbs::BuildFriendlySample(dir_.path() / "bbs", std::time(nullptr));
    // The host writes no EXITINFO.BBS and no DORINFO1.DEF for this node.
    fs::remove(inst_.node / "EXITINFO.BBS");
    fs::remove(inst_.node / "DORINFO1.DEF");
    node_ = dir_.path() / "host" / "node2";
    door_ = dir_.path() / "doors";
    fs::create_directories(node_);
    fs::create_directories(door_);
  }

  // The door as the host runs it: in its own directory, with only the
  // variables configured for it, everything else on the command line.
  ProgramOptions Door(const std::string& program, std::vector<std::string> args) {
    ProgramOptions o;
    o.program = program;
    o.cwd = door_;
    o.clean_environment = true;
    o.env = {{"PATH", "/usr/bin:/bin"}};
    o.args = {"--drive", "C=" + inst_.root.string(), "--ra", "C:\\BBS"};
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
        samplebbs::WriteBytes(node_ / "DORINFO2.DEF", Dorinfo("COM1", "57600", "2"));
        args = {"-d", node_.string(), "--node", "2", "-l", "stdio"};
        o.stdio_pty = true;
        o.stdio_rows = 8;
        e = {8, 7};
        break;
      case Host::kPtyDoor32:
        samplebbs::WriteBytes(node_ / "door32.sys", Door32(2, -1));
        args = {"--dropfile=" + (node_ / "door32.sys").string(), "--rows", "9", "--new-days", "5"};
        o.stdio_pty = true;
        e = {9, 5};
        break;
      case Host::kTcp:
        samplebbs::WriteBytes(node_ / "DOOR32.SYS", Door32(2, 0));
        args = {"-d",     (node_ / "DOOR32.SYS").string(),
                "--line", "tcp:127.0.0.1:" + std::to_string(listen_.port()),
                "--rows", "7"};
        e = {7, 7};
        break;
      case Host::kInheritedTelnet: {
        int pair[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
        o.door_fd = pair[1];
        o.peer_fd = pair[0];
        samplebbs::WriteBytes(node_ / "DOOR32.SYS", Door32(2, 3));
        args = {"-d", (node_ / "DOOR32.SYS").string(), "--rows", "10"};
        e = {10, 7};
        break;
      }
      case Host::kSerialDoorSys:
        samplebbs::WriteBytes(node_ / "door.sys", DoorSys("COM1:", SlashDate(3), 10));
        o.peer_fd = serial_.master;
        args = {"-d", (node_ / "door.sys").string(), "-l", serial_.path};
        e = {10, 3};
        break;
    }
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.args.insert(o.args.end(), program_args.begin(), program_args.end());
    return e;
  }

  void Connect(Host host, RunningProgram& p) {
    if (host == Host::kTcp) {
      ASSERT_TRUE(p.AcceptRemote(listen_.fd()));
    }
  }

  testing_support::TempDir dir_;
  samplebbs::Installation inst_;
  fs::path node_;
  fs::path door_;
  testing_support::Loopback listen_;
  SerialPty serial_;
};

// Plays the caller through a whole run: the scan window's default, every
// page prompt, the end prompt.
void Converse(RunningProgram& p, bool tolvex, const std::string& window_answer) {
  if (tolvex) {
    ASSERT_TRUE(p.WaitForRemote("days): ")) << p.remote_output();
    p.SendRemote(window_answer);
    ASSERT_TRUE(p.AnswerUntil("Continue? [Y/n]:", "y", kEndPrompt, true));
  } else {
    ASSERT_TRUE(p.AnswerUntil(">ackscroll :", "C", kEndPrompt, true)) << p.remote_output();
  }
  p.SendRemote("x");
  EXPECT_EQ(p.Wait(), 0);
}

// What the caller sees under the start the doors were first made for: the
// pair in the current directory, whose record gives the screen length and
// the last call.
std::string ClassicSession(const samplebbs::Installation& inst, const std::string& program,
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

// The caller sees what a caller with that record sees under the classic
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
  EXPECT_EQ(out, ClassicSession(inst_, TOLVEX_PATH, {}, e));
  if (host == Host::kSerialDoorSys) {
    termios t{};
    ASSERT_EQ(tcgetattr(serial_.slave, &t), 0);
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
  EXPECT_TRUE(fs::exists(node_ / "kimbra.$$$"));
  EXPECT_FALSE(fs::exists(door_ / "kimbra.$$$"));
  Converse(p, false, "");
  const std::string& out = p.remote_output();
  EXPECT_TRUE(Starred(out, "DEMO.ZIP"));
  EXPECT_EQ(Starred(out, "QEDIT30.ZIP"), e.days > 2);
  EXPECT_FALSE(Starred(out, "OLDNEWS.TXT"));
  EXPECT_FALSE(fs::exists(node_ / "kimbra.$$$"));
  EXPECT_EQ(out, ClassicSession(inst_, KIMBRA_PATH, {"C:\\FILES\\UPLOADS"}, e));
}

// What the log must give for a broken start: the file that would not open
// (empty: none), then the start-up failure's reason.
struct BrokenStart {
  std::string failed_open;
  std::string reason;
};

// Breaks the start that Prepare set up for `host`.
BrokenStart Break(Host host, const fs::path& node, testing_support::Loopback& listen) {
  switch (host) {
    case Host::kPtyDorinfo:
      fs::remove(node / "DORINFO2.DEF");
      return {"", "#ERROR: No drop file found in " + node.string() + "!"};
    case Host::kPtyDoor32:
      fs::remove(node / "door32.sys");
      return {"cannot open " + (node / "door32.sys").string() + ": No such file or directory",
              "#ERROR: " + (node / "door32.sys").string() + " not found!"};
    case Host::kTcp: {
      // Nobody listens on the port any more.
      std::string port = std::to_string(listen.port());
      listen.Close();
      return {"", "#ERROR: Fossil driver not found! (COM1 'tcp:127.0.0.1:" + port +
                      "': no connection to 127.0.0.1 port " + port + ")"};
    }
    case Host::kInheritedTelnet:
      samplebbs::WriteBytes(node / "DOOR32.SYS", Door32(2, 9));
      return {"", "#ERROR: Fossil driver not found! (COM1 'telnet:9': descriptor 9 is not open)"};
    case Host::kSerialDoorSys:
      samplebbs::WriteBytes(node / "door.sys", DoorSys("COM7:", SlashDate(3), 10));
      return {"", "#ERROR: Invalid port number! (only 1-4 allowed)"};
  }
  return {};
}

// A start-up failure under the host's convention reaches the sysop's log
// with the time, the program, the node directory and the reason, as a file
// and through a syslog socket; the caller gets no session.
TEST_P(HostTest, AStartUpFailureIsLogged) {
  Host host = GetParam();
  for (std::string program : {TOLVEX_PATH, KIMBRA_PATH}) {
    std::string name = program == std::string(TOLVEX_PATH) ? "tolvex" : "kimbra";
    for (bool syslog : {false, true}) {
      fs::path log_file = dir_.path() / "sysop.log";
      LogSocket log_socket(dir_.path() / "log.sock");
      ASSERT_TRUE(log_socket.bound);
      std::string log = syslog ? "syslog:" + log_socket.path.string() : log_file.string();
      ProgramOptions o = Door(program, {"--log", log});
      Prepare(host, o, name == "kimbra" ? std::vector<std::string>{"C:\\FILES\\UPLOADS"} : std::vector<std::string>{});
      BrokenStart broken = Break(host, node_, listen_);
      // The modem's side stays the fixture's: the door fails before it
      // opens the line.
      if (host == Host::kSerialDoorSys) o.peer_fd = -1;
      RunningProgram p(o);
      EXPECT_EQ(p.Wait(), 0) << name;
      std::string node_shown = node_.string() + "/";
      // The failed open, a warning, then the failure, an error.
      std::vector<std::pair<std::string, std::string>> wanted = {{"<11>", broken.reason}};
      if (!broken.failed_open.empty()) wanted.insert(wanted.begin(), {"<12>", broken.failed_open});
      if (syslog) {
        std::vector<std::string> got = log_socket.Received();
        ASSERT_EQ(got.size(), wanted.size()) << name;
        for (size_t i = 0; i < got.size(); ++i) {
          // Facility user and the severity; the tag names the program, the
          // message does not again.
          EXPECT_EQ(got[i].substr(0, 4), wanted[i].first) << got[i];
          EXPECT_NE(got[i].find(" " + name + "["), std::string::npos) << got[i];
          EXPECT_TRUE(got[i].ends_with("]: " + node_shown + ": " + wanted[i].second)) << got[i];
        }
      } else {
        std::string text = ReadFile(log_file);
        // YYYY-MM-DD HH:MM:SS, then the line, for each.
        std::string rest = text;
        for (const auto& [priority, reason] : wanted) {
          size_t end = rest.find('\n');
          ASSERT_NE(end, std::string::npos) << text;
          std::string line = rest.substr(0, end);
          rest = rest.substr(end + 1);
          ASSERT_GT(line.size(), 20u) << name;
          EXPECT_EQ(line[4], '-');
          EXPECT_EQ(line[13], ':');
          EXPECT_EQ(line.substr(20), name + " " + node_shown + ": " + reason) << text;
        }
        EXPECT_EQ(rest, "") << text;
        struct stat st {};
        ASSERT_EQ(stat(log_file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        fs::remove(log_file);
      }
      EXPECT_EQ(p.remote_output().find("Scan how many"), std::string::npos);
      EXPECT_EQ(p.remote_output().find("DEMO.ZIP"), std::string::npos);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostTest,
                         ::testing::Values(Host::kPtyDorinfo, Host::kPtyDoor32, Host::kTcp, Host::kInheritedTelnet,
                                           Host::kSerialDoorSys),
                         [](const ::testing::TestParamInfo<Host>& param) { return HostName(param.param); });

// The pair DORINFO1.DEF and EXITINFO.BBS in a node directory that -d names
// gives the caller the very bytes of a start in that directory.
TEST(ClassicPair, NamedDirectoryGivesTheSameSession) {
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
      EXPECT_TRUE(p.AnswerUntil(r.prompt, r.key, kEndPrompt, true)) << r.program;
      p.SendRemote("x");
      EXPECT_EQ(p.Wait(), 0);
      outputs[named] = p.remote_output();
      EXPECT_FALSE(fs::exists(elsewhere / "kimbra.$$$"));
    }
    EXPECT_GT(outputs[0].size(), 1000u);
    EXPECT_EQ(outputs[0], outputs[1]) << r.program;
  }
}

// "--log syslog" goes to the system's log socket, /dev/log: where no
// daemon has one, the test stands in for it there.
TEST(SysopLog, SyslogReachesTheSystemsLogSocket) {
  if (fs::exists("/dev/log") || access("/dev", W_OK) != 0) GTEST_SKIP() << "/dev/log is the system's own";
  testing_support::TempDir dir;
  LogSocket log_socket("/dev/log");
  // Another run of these tests may have it at this moment.
  if (!log_socket.bound) GTEST_SKIP() << "/dev/log is taken";
  ProgramOptions o;
  o.program = KIMBRA_PATH;
  o.cwd = dir.path();
  o.args = {"--log", "syslog", "-d", (dir.path() / "door.sys").string(), "C:\\FILES"};
  RunningProgram p(o);
  EXPECT_EQ(p.Wait(), 0);
  std::vector<std::string> got = log_socket.Received();
  std::string reason = "#ERROR: " + (dir.path() / "door.sys").string() + " not found!";
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [&](const std::string& m) { return m.ends_with(reason); }), 1)
      << ::testing::PrintToString(got);
}

// A caller whose last call no record gives: tolvex keeps the day of each
// scan in the state directory, and both programs count "new" from it.
class StateTest : public ::testing::Test {
 protected:
  StateTest() {
    inst_ = samplebbs::BuildFriendlySample(dir_.path() / "bbs", std::time(nullptr));
    fs::remove(inst_.node / "EXITINFO.BBS");
    fs::remove(inst_.node / "DORINFO1.DEF");
    state_ = dir_.path() / "state";
    fs::create_directories(state_);
  }
  ProgramOptions Door(const std::string& program, const std::string& drop_text, std::vector<std::string> more = {}) {
    samplebbs::WriteBytes(inst_.node / "DOOR32.SYS", drop_text);
    ProgramOptions o;
    o.program = program;
    o.cwd = inst_.node;
    o.clean_environment = true;
    o.remote_socket = true;
    o.args = {"--drive", "C=" + inst_.root.string(),
              "--ra",    "C:\\BBS",
              "-d",      "DOOR32.SYS",
              "-l",      "fd:3",
              "--state", state_.string(),
              "--log",   (dir_.path() / "sysop.log").string()};
    o.args.insert(o.args.end(), more.begin(), more.end());
    return o;
  }
  // A whole scan with the default window; the window's default.
  std::string Scan(const std::string& drop_text) {
    RunningProgram p(Door(TOLVEX_PATH, drop_text));
    Converse(p, true, "\r");
    size_t at = p.remote_output().find("(Enter = ");
    return at == std::string::npos ? "" : p.remote_output().substr(at, p.remote_output().find(')', at) - at + 1);
  }
  std::vector<fs::path> StateFiles() const {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(state_)) files.push_back(e.path());
    return files;
  }
  testing_support::TempDir dir_;
  samplebbs::Installation inst_;
  fs::path state_;
};

// YYYY-MM-DD of a day `days` before today.
std::string IsoDay(int days) {
  time_t t = std::time(nullptr) - days * kDay;
  tm local{};
  localtime_r(&t, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

TEST_F(StateTest, TheLastScanIsKeptAndCountedFrom) {
  EXPECT_EQ(Scan(Door32(2, 0, "1")), "(Enter = 7 days)");
  std::vector<fs::path> files = StateFiles();
  ASSERT_EQ(files.size(), 1u);
  std::string kept = ReadFile(files[0]);
  size_t at = kept.find(IsoDay(0));
  ASSERT_NE(at, std::string::npos) << kept;
  // The test moves the day back: the next window counts from it.
  kept.replace(at, 10, IsoDay(12));
  samplebbs::WriteBytes(files[0], kept);
  EXPECT_EQ(Scan(Door32(2, 0, "1")), "(Enter = 12 days)");
  // Kimbra reads it too: a file of two days ago is new since then; with no
  // state and --new-days 1 it is not.
  kept = ReadFile(files[0]);
  kept.replace(kept.find(IsoDay(0)), 10, IsoDay(12));
  samplebbs::WriteBytes(files[0], kept);
  for (bool with_state : {true, false}) {
    ProgramOptions o = Door(KIMBRA_PATH, Door32(2, 0, "1"), {"--new-days", "1", "C:\\FILES\\UPLOADS"});
    if (!with_state) o.args.erase(o.args.begin() + 8, o.args.begin() + 10);  // --state DIR
    RunningProgram p(o);
    Converse(p, false, "");
    EXPECT_EQ(Starred(p.remote_output(), "QEDIT30.ZIP"), with_state);
    EXPECT_TRUE(Starred(p.remote_output(), "DEMO.ZIP") || !with_state);
  }
  // Kimbra never writes it.
  EXPECT_NE(ReadFile(files[0]).find(IsoDay(12)), std::string::npos);
}

TEST_F(StateTest, CallersKeepStatesOfTheirOwnInsideTheDirectory) {
  Scan(Door32(2, 0, "1", "Jane Caller"));
  Scan(Door32(2, 0, "2", "Jane Caller"));
  // With no record number the name is the key, path characters and all.
  Scan(Door32(2, 0, "0", "../../escape/../x"));
  Scan(Door32(2, 0, "0", "/etc/passwd"));
  EXPECT_EQ(StateFiles().size(), 4u);
  for (const fs::path& f : StateFiles()) EXPECT_EQ(f.parent_path(), state_);
  EXPECT_FALSE(fs::exists(dir_.path() / "escape"));
  EXPECT_FALSE(fs::exists(dir_.path() / "x"));
  // The same caller again keeps the one file.
  Scan(Door32(2, 0, "2", "Jane Caller"));
  EXPECT_EQ(StateFiles().size(), 4u);
}

// Temporaries that writers killed during a write left behind go with the
// next write, once a minute old and held by nobody; one that a writer
// holds, a young one, a link and every other file stay.
TEST_F(StateTest, LeftTemporariesGoWithTheNextWrite) {
  auto plant = [&](const std::string& name, time_t age) {
    samplebbs::WriteBytes(state_ / name, "caller\n2026-01-01\n");
    samplebbs::SetModified(state_ / name, std::time(nullptr) - age);
  };
  plant(".caller-00000000000000aa.tmp", 120);
  plant(".caller-00000000000000bb.tmp", 120);
  plant(".caller-00000000000000cc.tmp", 5);
  plant("caller-00000000000000dd.state", 120);
  plant("notes.txt", 120);
  samplebbs::WriteBytes(dir_.path() / "outside", "kept\n");
  fs::create_symlink(dir_.path() / "outside", state_ / ".caller-00000000000000ee.tmp");
  // A writer that is still at work holds its temporary.
  int held = open((state_ / ".caller-00000000000000bb.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  Scan(Door32(2, 0, "1"));
  close(held);
  std::set<std::string> names;
  for (const fs::path& f : StateFiles()) names.insert(f.filename().string());
  EXPECT_EQ(names.count(".caller-00000000000000aa.tmp"), 0u);
  for (const char* kept : {".caller-00000000000000bb.tmp", ".caller-00000000000000cc.tmp",
                           "caller-00000000000000dd.state", "notes.txt", ".caller-00000000000000ee.tmp"}) {
    EXPECT_EQ(names.count(kept), 1u) << kept;
  }
  EXPECT_EQ(names.size(), 6u);  // and the caller's own state
  EXPECT_EQ(ReadFile(dir_.path() / "outside"), "kept\n");
}

TEST_F(StateTest, ADamagedStateOrAMissingDirectoryFallsBack) {
  Scan(Door32(2, 0, "1"));
  ASSERT_EQ(StateFiles().size(), 1u);
  samplebbs::WriteBytes(StateFiles()[0], "\x01\x02 nothing of use\n");
  EXPECT_EQ(Scan(Door32(2, 0, "1")), "(Enter = 7 days)");
  // A state directory that cannot be written: logged, and the session goes
  // on to its end.
  fs::remove_all(state_);
  EXPECT_EQ(Scan(Door32(2, 0, "1")), "(Enter = 7 days)");
  EXPECT_NE(ReadFile(dir_.path() / "sysop.log").find("cannot keep the caller's last scan in " + state_.string()),
            std::string::npos);
}

// Nothing is written anywhere without --state, and a caller whose record
// gives the last call (DOOR.SYS line 17) needs no state.
TEST_F(StateTest, NoStateWithoutTheOptionOrWithALastCall) {
  {
    ProgramOptions o = Door(TOLVEX_PATH, Door32(2, 0, "1"));
    o.args.erase(o.args.begin() + 8, o.args.begin() + 10);
    RunningProgram p(o);
    Converse(p, true, "\r");
  }
  samplebbs::WriteBytes(inst_.node / "DOOR.SYS", DoorSys("COM1:", SlashDate(4), 24));
  ProgramOptions o = Door(TOLVEX_PATH, Door32(2, 0, "1"));
  o.args[5] = "DOOR.SYS";
  RunningProgram p(o);
  Converse(p, true, "\r");
  EXPECT_NE(p.remote_output().find("(Enter = 4 days)"), std::string::npos);
  EXPECT_TRUE(StateFiles().empty());
}

// A command line the doors cannot take is one line on standard error and
// exit code 64, before anything reaches the caller or the log.
TEST(CommandLine, ABadOptionIsOneLineAndCode64) {
  testing_support::TempDir dir;
  samplebbs::Installation inst = samplebbs::BuildFriendlySample(dir.path(), std::time(nullptr));
  samplebbs::DropFile d;
  d.port = "COM1";
  samplebbs::WriteDorinfo(inst.node, d);
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--bogus"}, "'--bogus'"},
      {{"-x"}, "'-x'"},
      {{"--rows", "many"}, "--rows"},
      {{"--rows="}, "--rows"},
      {{"--rows", "2\nkimbra: forged"}, "--rows"},
      {{"--new-days", "1000"}, "--new-days"},
      {{"--node", "0"}, "--node"},
      {{"--line", "tcp:localhost"}, "--line"},
      {{"--line", "telnet-tcp:127.0.0.1:99999"}, "--line"},
      {{"--drive", "CC=/x"}, "--drive"},
      {{"--charset", "ebcdic"}, "--charset"},
      {{"-d", (dir.path() / "notes.txt").string()}, "--dropfile"},
      {{"--help=yes"}, "takes no value"},
  };
  for (std::string program : {TOLVEX_PATH, KIMBRA_PATH}) {
    std::string name = program == std::string(TOLVEX_PATH) ? "tolvex" : "kimbra";
    for (const Case& c : cases) {
      std::vector<std::string> args = c.args;
      args.push_back("--log");
      args.push_back((dir.path() / "sysop.log").string());
      args.push_back("C:\\FILES\\UPLOADS");
      // A bad option after a good one is still found.
      args.insert(args.begin(), "--rows=20");
      ProgramOptions o = testing_support::DoorOptions(program, inst.root, inst.node, args);
      o.remote_socket = true;
      o.stderr_path = (dir.path() / "stderr").string();
      RunningProgram p(o);
      EXPECT_EQ(p.Wait(), 64) << name << " " << c.says;
      std::string err = ReadFile(o.stderr_path);
      EXPECT_TRUE(err.starts_with(name + ": ")) << err;
      EXPECT_NE(err.find(c.says), std::string::npos) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_EQ(p.remote_output(), "") << c.says;
      EXPECT_EQ(p.local_output(), "") << c.says;
      EXPECT_FALSE(fs::exists(dir.path() / "sysop.log"));
    }
    // --help and --version say what they are, on standard output, and run
    // no session.
    const std::string usage = name == "tolvex" ? "Usage: tolvex [OPTION]...\n"
                                                 "Lists the files new since a day the caller picks, area by area.\n"
                                               : "Usage: kimbra [OPTION]... AREA-DIRECTORY\n"
                                                 "Lists one file area's FILES.BBS for the caller.\n";
    for (const char* ask : {"--help", "--version"}) {
      ProgramOptions o = testing_support::DoorOptions(program, inst.root, inst.node, {ask});
      o.remote_socket = true;
      RunningProgram p(o);
      EXPECT_EQ(p.Wait(), 0);
      EXPECT_TRUE(p.local_output().starts_with(std::string(ask) == "--help" ? usage : name + " ")) << p.local_output();
      EXPECT_EQ(p.remote_output(), "");
    }
  }
}

}  // namespace
