// The hosting guide's entry for each of today's hosts, taken from the
// guide as it stands, its placeholders expanded as that host expands
// them, and run as that host runs a door, against the drop files that host
// writes: the session is the one of the record the host meant, byte for
// byte. The sample paths of the guide (/usr/bin, /srv/bbs, ...) are put as
// the test has them.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "tests/classic_session.h"
#include "tests/file_support.h"
#include "tests/handed_over.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using platform::UniqueFd;
using testing_support::CallerRecord;
using testing_support::ProgramOptions;
using testing_support::RunningProgram;

const std::string kFlags1Text = "X------- -------- -------- --------";

// The fenced block that follows `<!-- tested: NAME -->` in the guide.
std::string TestedBlock(const std::string& name) {
  std::string guide = testing_support::ReadFile(HOSTING_GUIDE);
  size_t mark = guide.find("<!-- tested: " + name + " -->");
  if (mark == std::string::npos) return "";
  size_t open = guide.find("```", mark);
  size_t body = guide.find('\n', open) + 1;
  size_t close = guide.find("\n```", body);
  return guide.substr(body, close + 1 - body);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The text after `key` up to the line's end, blanks around it dropped.
std::string ValueAfter(const std::string& text, const std::string& key) {
  size_t at = text.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  size_t end = text.find('\n', at);
  std::string v = text.substr(at, end - at);
  v.erase(0, v.find_first_not_of(' '));
  v.erase(v.find_last_not_of(' ') + 1);
  return v;
}

// The quoted strings of an hjson array `key: [ ... ]`.
std::vector<std::string> QuotedStrings(const std::string& text, const std::string& key) {
  std::vector<std::string> out;
  size_t open = text.find(key + ": [");
  if (open == std::string::npos) return out;
  size_t close = text.find(']', open);
  for (size_t at = text.find('"', open); at < close; at = text.find('"', at + 1)) {
    std::string s;
    for (++at; at < close && text[at] != '"'; ++at) {
      if (text[at] == '\\') ++at;
      s += text[at];
    }
    out.push_back(s);
  }
  return out;
}

class HostRecipeTest : public ::testing::Test {
 protected:
  HostRecipeTest() {
    inst_ = samplebbs::BuildFriendlySample(dir_.path() / "bbs", std::time(nullptr));
    host_ = dir_.path() / "host";
    state_ = dir_.path() / "state";
    fs::create_directories(host_);
    fs::create_directories(state_);
  }
  // The guide's sample places as this test has them.
  std::string Sited(const std::string& text) const {
    std::string t = Replaced(text, "/usr/bin/tolvex", TOLVEX_PATH);
    t = Replaced(t, "/srv/bbs", inst_.root.string());
    t = Replaced(t, "/srv/magicka", host_.string());
    t = Replaced(t, "/var/lib/bbs/tolvex", state_.string());
    return Replaced(t, "/var/log/bbs/doors.log", (dir_.path() / "doors.log").string());
  }
  // The door on the caller's pseudo-terminal of `rows` rows, as these hosts
  // run their standard-I/O doors.
  static ProgramOptions OnATerminal(const std::string& program, std::vector<std::string> args, const fs::path& cwd,
                                    int rows) {
    ProgramOptions o;
    o.program = program;
    o.args = std::move(args);
    o.cwd = cwd;
    o.stdio_pty = true;
    o.stdio_rows = rows;
    o.clean_environment = true;
    return o;
  }
  std::string Session(const ProgramOptions& o) {
    RunningProgram p(o);
    return testing_support::Converse(p, true, true);
  }

  testing_support::TempDir dir_;
  samplebbs::Installation inst_;
  fs::path host_;
  fs::path state_;
};

// ENiGMA½: the menu entry's cmd and args, {dropFile} the bare name and
// {dropFilePath} the path in the node's drop directory, the door run in a
// directory of its own with an environment that has nothing of the
// host's. Its DOOR32.SYS: type 2, handle -1.
TEST_F(HostRecipeTest, Enigma) {
  std::string entry = Sited(TestedBlock("enigma"));
  ASSERT_NE(entry, "");
  EXPECT_EQ(ValueAfter(entry, "dropFileType:"), "DOOR32");
  EXPECT_EQ(ValueAfter(entry, "io:"), "stdio");
  fs::path node = host_ / "drop" / "node1";
  fs::create_directories(node);
  samplebbs::WriteBytes(node / "DOOR32.SYS", samplebbs::CrLfText({"2", "-1", "57600", "ENiGMA-BBS 0.0.14", "7",
                                                                  "Jane Caller", "jane", "30", "58", "1", "1"}));
  std::vector<std::string> args;
  for (std::string a : QuotedStrings(entry, "args")) {
    a = Replaced(a, "{dropFilePath}", (node / "DOOR32.SYS").string());
    a = Replaced(a, "{dropFileDir}", node.string());
    a = Replaced(a, "{dropFile}", "DOOR32.SYS");
    a = Replaced(a, "{node}", "1");
    a = Replaced(a, "{termHeight}", "30");
    args.push_back(a);
  }
  fs::path door = dir_.path() / "doors" / "tolvex";
  fs::create_directories(door);
  std::string expected = testing_support::ClassicSession(inst_, TOLVEX_PATH, CallerRecord{30, {0x01, 0, 0, 0}, 30, 7});
  EXPECT_EQ(Session(OnATerminal(ValueAfter(entry, "cmd:"), args, door, 30)), expected);
  // The last scan is kept, since DOOR32.SYS has no last call.
  EXPECT_FALSE(fs::is_empty(state_));
}

// Magicka: the doors.ini section names the script, which Magicka runs in
// its own directory with the node number and the socket's descriptor; it
// has written door.sys, door32.sys and dorinfo1.def into node1/, and
// door32.sys's line 2 is the live socket while the door is on the
// caller's terminal. The socket gets nothing.
TEST_F(HostRecipeTest, Magicka) {
  std::string ini = Sited(TestedBlock("magicka-ini"));
  std::string script = Sited(TestedBlock("magicka-script"));
  ASSERT_NE(script, "");
  EXPECT_EQ(ValueAfter(ini, "stdio ="), "true");
  fs::path command = ValueAfter(ini, "command =");
  ASSERT_FALSE(command.empty()) << ini;
  fs::create_directories(command.parent_path());
  samplebbs::WriteBytes(command, script);
  fs::permissions(command, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  int pair[2];
  ASSERT_TRUE(testing_support::HandedOverPair(pair));
  UniqueFd live(pair[0]), live_peer(pair[1]);
  fs::path node = host_ / "node1";
  fs::create_directories(node);
  // The socket is the door's descriptor 4, the first handed over after 3.
  samplebbs::WriteBytes(node / "door32.sys", samplebbs::CrLfText({"2", "4", "38400", "Magicka BBS", "5", "Jane Caller",
                                                                  "jane", "50", "58", "1", "1"}));
  std::vector<std::string> door_sys(52, "0");
  door_sys[0] = "COM1:";
  door_sys[9] = "JANE CALLER";
  door_sys[14] = "50";
  door_sys[16] = "01-01-1971";
  door_sys[19] = "GR";
  door_sys[20] = "25";
  samplebbs::WriteBytes(node / "door.sys", samplebbs::CrLfText(door_sys));
  samplebbs::WriteBytes(node / "dorinfo1.def",
                        samplebbs::CrLfText({"MAGICKA", "SYSOP", "", "COM1", "38400 BAUD,N,8,1", "0", "JANE", "CALLER",
                                             "ANYTOWN", "1", "50", "58", "-1"}));
  std::string expected = testing_support::ClassicSession(inst_, TOLVEX_PATH, CallerRecord{50, {0x01, 0, 0, 0}, 24, 7});
  ProgramOptions o = OnATerminal(command.string(), {"1", "4"}, command.parent_path(), 24);
  o.more_fds = {live.get()};
  EXPECT_EQ(Session(o), expected);
  live.Reset();
  char byte;
  EXPECT_EQ(read(live_peer.get(), &byte, 1), 0) << "the live socket got a byte";
}

// Synchronet: the command line with %N the node directory, %# the node
// (10: DORINFOA.DEF), %R the caller's rows; the drop files of the type
// that writes DORINFOx.DEF with EXITINFO.BBS (a longer record), in upper
// case, LF line ends for a native door, 115200 BAUD, beside a DOOR.SYS
// that an earlier door asked for.
TEST_F(HostRecipeTest, Synchronet) {
  std::string line = Sited(TestedBlock("synchronet"));
  ASSERT_NE(line, "");
  fs::path node = host_ / "node10";
  fs::create_directories(node);
  samplebbs::WriteBytes(node / "DOOR.SYS", std::string(60, '\n'));
  fs::last_write_time(node / "DOOR.SYS", fs::file_time_type::clock::now() - std::chrono::hours(1));
  std::string dorinfo;
  for (const char* l : {"SAMPLE BBS", "SAM", "SYSOP", "COM1", "115200 BAUD,N,8,1", "0", "JANE", "CALLER", "ANYTOWN",
                        "1", "90", "58", "-1"}) {
    dorinfo += std::string(l) + "\n";
  }
  samplebbs::WriteBytes(node / "DORINFOA.DEF", dorinfo);
  CallerRecord meant{90, {0x01, 0, 0, 0}, 22, 3};
  samplebbs::WriteBytes(node / "EXITINFO.BBS",
                        samplebbs::EncodeUserRecord(testing_support::ExitinfoOf(meant)) + std::string(300, '\x01'));
  line = Replaced(line, "%N", node.string() + "/");
  line = Replaced(line, "%#", "10");
  line = Replaced(line, "%R", "30");
  line = Replaced(line, "%W", "80");
  std::vector<std::string> words;
  for (size_t at = 0; at < line.size();) {
    size_t end = line.find_first_of(" \n", at);
    if (end == std::string::npos) end = line.size();
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GT(words.size(), 1u);
  std::string program = words[0];
  words.erase(words.begin());
  fs::path startup = dir_.path() / "xtrn" / "tolvex";
  fs::create_directories(startup);
  meant.rows = 30;  // %R wins over the record's
  std::string expected = testing_support::ClassicSession(inst_, TOLVEX_PATH, meant);
  EXPECT_EQ(Session(OnATerminal(program, words, startup, 30)), expected);
}

}  // namespace
