// The door as the caller's telnet server, with no host in front of it:
// started as inetd, xinetd and systemd hand a connection over (the socket
// on standard input and output), it negotiates the session itself, takes
// the caller as a guest whose record its command line gives, or the
// record of a drop file it is given, and writes nothing for the sysop on a
// standard error that is the caller's.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/classic_session.h"
#include "tests/file_support.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/text_support.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using testing_support::ProgramOptions;
using testing_support::RunningProgram;

// The whole session of tolvex's caller, Enter as the client sends it.
std::string Converse(RunningProgram& p, const std::string& enter) {
  return testing_support::Converse(p, true, true, enter);
}

std::string ClassicSession(const samplebbs::Installation& inst, const testing_support::CallerRecord& r) {
  return testing_support::ClassicSession(inst, TOLVEX_PATH, r);
}

constexpr char kIac = '\xff';

// What the door offers before its first byte.
const std::string kOffers =
    "\xff\xfb\x01"    // WILL ECHO
    "\xff\xfb\x03"    // WILL SUPPRESS-GO-AHEAD
    "\xff\xfd\x03"    // DO SUPPRESS-GO-AHEAD
    "\xff\xfb\x00"    // WILL BINARY
    "\xff\xfd\x00"    // DO BINARY
    "\xff\xfd\x1f"s;  // DO NAWS

enum class Client {
  kAgrees,   // to every offer, and gives its window size
  kRefuses,  // every offer
  kSilent,   // never answers
};

std::string Answer(Client client, int rows) {
  switch (client) {
    case Client::kAgrees:
      return "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfd\x00\xff\xfb\x00\xff\xfb\x1f"
             "\xff\xfa\x1f\x00\x50\x00"s +
             static_cast<char>(rows) + "\xff\xf0"s;
    case Client::kRefuses: return "\xff\xfe\x01\xff\xfe\x03\xff\xfc\x03\xff\xfe\x00\xff\xfc\x00\xff\xfc\x1f"s;
    case Client::kSilent: return "";
  }
  return "";
}

// The caller's data in what the door sent after its offers: escaped FFh
// as one, and without binary each CR NUL as CR. Any other IAC, or a CR
// that neither LF nor NUL follows without binary, is a fault, noted in
// `fault`.
std::string FromWire(const std::string& wire, bool binary, std::string& fault) {
  std::string data;
  for (size_t i = 0; i < wire.size(); ++i) {
    char c = wire[i];
    if (c == kIac) {
      if (i + 1 >= wire.size() || wire[i + 1] != kIac) fault += "a command at " + std::to_string(i) + "; ";
      ++i;
    } else if (!binary && c == '\r') {
      if (i + 1 >= wire.size() || (wire[i + 1] != '\n' && wire[i + 1] != '\0')) {
        fault += "a bare CR at " + std::to_string(i) + "; ";
      } else if (wire[i + 1] == '\0') {
        ++i;
      }
    }
    data += c;
  }
  return data;
}

class DirectNodeTest : public ::testing::Test {
 protected:
  DirectNodeTest() {
    inst_ = samplebbs::BuildFriendlySample(dir_.path() / "bbs", std::time(nullptr));
    door_ = dir_.path() / "door";
    state_ = dir_.path() / "state";
    fs::create_directories(door_);
    fs::create_directories(state_);
  }

  // tolvex as a telnet server on its standard input and output, in a
  // directory of its own with only the variables configured for it.
  ProgramOptions Door(std::vector<std::string> args) {
    ProgramOptions o;
    o.program = TOLVEX_PATH;
    o.cwd = door_;
    o.clean_environment = true;
    o.env = {{"PATH", "/usr/bin:/bin"}};
    o.stdio_socket = true;
    o.args = {"-l",      "telnet-server:-", "--drive", "C=" + inst_.root.string(),          "--ra", "C:\\BBS",
              "--state", state_.string(),   "--log",   (dir_.path() / "doors.log").string()};
    o.args.insert(o.args.end(), args.begin(), args.end());
    return o;
  }

  testing_support::TempDir dir_;
  samplebbs::Installation inst_;
  fs::path door_;
  fs::path state_;
};

// Whatever the client answers, or if it never does, the session starts
// within 2 s and is, byte for byte, the session of a caller whose record
// the command line gives: pages at --rows, else at the first window size,
// else 24; without binary, every CR as CR NUL.
TEST_F(DirectNodeTest, AGuestWhateverTheClientAnswers) {
  const std::string kFlags1 = "X------- -------- -------- --------";
  struct Case {
    const char* name;
    Client client;
    int naws_rows;
    std::vector<std::string> args;
    uint16_t rows;  // the pages the session must have
  } cases[] = {
      {"agrees, its rows", Client::kAgrees, 30, {}, 30},
      {"agrees, --rows wins", Client::kAgrees, 30, {"--rows", "12"}, 12},
      {"refuses all", Client::kRefuses, 0, {}, 24},
      {"refuses all, --rows", Client::kRefuses, 0, {"--rows", "15"}, 15},
      {"never answers", Client::kSilent, 0, {}, 24},
      {"never answers, --rows", Client::kSilent, 0, {"--rows", "9"}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected = ClassicSession(inst_, {10, {0x01, 0, 0, 0}, c.rows, 5});
    ASSERT_GT(expected.size(), 500u);
    std::vector<std::string> args = {"--security", "10", "--flags", kFlags1, "--new-days", "5"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto start = std::chrono::steady_clock::now();
    RunningProgram p(Door(args));
    ASSERT_TRUE(p.WaitForRemote(kOffers)) << p.remote_output();
    EXPECT_TRUE(p.remote_output().starts_with(kOffers));
    p.SendRemote(Answer(c.client, c.naws_rows));
    ASSERT_TRUE(p.WaitForRemote("days): "));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    bool binary = c.client == Client::kAgrees;
    // Enter as a client sends it: CR NUL in the network's text, CR alone
    // in binary.
    Converse(p, binary ? "\r" : "\r\0"s);
    std::string fault;
    std::string data = FromWire(p.remote_output().substr(kOffers.size()), binary, fault);
    EXPECT_EQ(fault, "");
    EXPECT_EQ(data, expected);
    // Nobody knows who the guest was: nothing is kept.
    EXPECT_TRUE(fs::is_empty(state_));
    EXPECT_EQ(p.local_output(), "");
  }
}

// With -d, the drop file gives the caller's record as from any host; the
// client's window size gives the rows a DOOR32.SYS does not.
TEST_F(DirectNodeTest, ADropFileGivesTheRecord) {
  fs::path node = dir_.path() / "node1";
  fs::create_directories(node);
  samplebbs::WriteBytes(node / "door32.sys", samplebbs::CrLfText({"2", "-1", "115200", "SAMPLE HOST 1.0", "1",
                                                                  "Jane Caller", "jane", "20", "58", "1", "1"}));
  std::string expected = ClassicSession(inst_, {20, {0, 0, 0, 0}, 33, 5});
  RunningProgram p(Door({"-d", (node / "door32.sys").string(), "--security", "200", "--new-days", "5"}));
  ASSERT_TRUE(p.WaitForRemote(kOffers));
  p.SendRemote(Answer(Client::kAgrees, 33));
  Converse(p, "\r");
  std::string fault;
  EXPECT_EQ(FromWire(p.remote_output().substr(kOffers.size()), true, fault), expected);
  EXPECT_EQ(fault, "");
}

// Standard input and output must be the caller's connection: pipes are
// the start-up failure, before a byte goes anywhere, with the reason in
// the log.
TEST_F(DirectNodeTest, StandardStreamsThatAreNoConnectionAreAStartUpFailure) {
  ProgramOptions o = Door({});
  o.stdio_socket = false;  // the runner's pipes
  RunningProgram p(o);
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.local_output(), "");
  std::string log = testing_support::ReadFile(dir_.path() / "doors.log");
  EXPECT_NE(log.find("#ERROR: Fossil driver not found! (COM1 'telnet-server:-': standard input is a pipe, not a "
                     "connected socket or a terminal)"),
            std::string::npos)
      << log;
}

// inetd and xinetd give the connection as standard error too: nothing for
// the sysop goes there, a command-line error's line and a log that cannot
// be opened among them.
TEST_F(DirectNodeTest, NothingForTheSysopOnAStandardErrorThatIsTheCallers) {
  {
    ProgramOptions o = Door({"--rows", "many"});
    o.stderr_to_caller = true;
    RunningProgram p(o);
    EXPECT_EQ(p.Wait(), 64);
    p.PumpFor(100ms);
    EXPECT_EQ(p.remote_output(), "");
  }
  ProgramOptions o = Door({"--log", (dir_.path() / "missing" / "doors.log").string(), "--rows", "40"});
  o.stderr_to_caller = true;
  RunningProgram p(o);
  ASSERT_TRUE(p.WaitForRemote(kOffers));
  p.SendRemote(Answer(Client::kRefuses, 0));
  Converse(p, "\r\0"s);
  EXPECT_EQ(p.remote_output().find("cannot open log"), std::string::npos) << p.remote_output();
}

}  // namespace
