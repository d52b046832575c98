// The caller's line as today's hosts set it up, with the real programs: a
// live socket named in DOOR32.SYS while --line says otherwise, a stdio
// line that must carry nothing but the caller's bytes, and a standard
// error that is the caller's too.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "tests/file_support.h"
#include "tests/handed_over.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/text_support.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using platform::UniqueFd;
using testing_support::kEndPrompt;
using testing_support::Occurrences;
using testing_support::ProgramOptions;
using testing_support::RunningProgram;

std::string Door32(int type, const std::string& handle) {
  return samplebbs::CrLfText(
      {std::to_string(type), handle, "115200", "SAMPLE HOST 1.0", "1", "Jane Caller", "jane", "20", "58", "1", "1"});
}

class HostLineTest : public ::testing::Test {
 protected:
  HostLineTest() {
    inst_ = samplebbs::BuildFriendlySample(dir_.path() / "bbs", std::time(nullptr));
    node_ = dir_.path() / "node";
    fs::create_directories(node_);
  }
  // tolvex from a command line in the node directory.
  ProgramOptions Door(std::vector<std::string> args) {
    args.insert(args.begin(), {"--ra", "C:\\BBS", "--drive", "C=" + inst_.root.string(), "--rows", "10"});
    ProgramOptions o = testing_support::DoorOptions(TOLVEX_PATH, inst_.root, node_, args);
    o.clean_environment = true;
    o.env = {{"PATH", "/usr/bin:/bin"}};
    return o;
  }
  // The whole session; the caller's bytes.
  static std::string Converse(RunningProgram& p) {
    EXPECT_TRUE(p.WaitForRemote("days): ")) << p.remote_output();
    p.SendRemote("\r");
    EXPECT_TRUE(p.AnswerUntil("Continue? [Y/n]:", "y", kEndPrompt, true)) << p.remote_output();
    p.SendRemote("x");
    EXPECT_EQ(p.Wait(), 0);
    return p.remote_output();
  }

  testing_support::TempDir dir_;
  samplebbs::Installation inst_;
  fs::path node_;
};

// A host that writes its live socket on DOOR32.SYS line 2 but runs the
// door on another line: with --line, the socket is neither read nor
// written, and the caller sees each byte once, as without it.
TEST_F(HostLineTest, ALiveSocketInDoor32SysIsLeftAloneWithLine) {
  for (const char* line : {"stdio", "fd:3"}) {
    std::string sessions[2];
    for (int named = 0; named < 2; ++named) {
      int pair[2];
      ASSERT_TRUE(testing_support::HandedOverPair(pair));
      UniqueFd live(pair[0]), live_peer(pair[1]);
      // What the host's side of the socket sent: never taken as keys.
      ASSERT_EQ(write(live_peer.get(), "yyyy", 4), 4);
      // The live socket is the door's fd 4.
      samplebbs::WriteBytes(node_ / "door32.sys", Door32(2, named ? "4" : "-1"));
      ProgramOptions o = Door({"-d", (node_ / "door32.sys").string(), "-l", line});
      o.more_fds = {live.get()};
      if (std::string(line) == "stdio") {
        o.stdio_pty = true;
      } else {
        o.remote_socket = true;
      }
      RunningProgram p(o);
      sessions[named] = Converse(p);
      // Nothing reached the socket's far end, and what it sent is unread.
      fcntl(live_peer.get(), F_SETFL, O_NONBLOCK);
      char got[16];
      EXPECT_EQ(read(live_peer.get(), got, sizeof got), -1) << line;
      int unread = 0;
      ASSERT_EQ(ioctl(live.get(), FIONREAD, &unread), 0);
      EXPECT_EQ(unread, 4) << line;
    }
    EXPECT_EQ(Occurrences(sessions[1], "Scan how many days back?"), 1u) << line;
    EXPECT_EQ(Occurrences(sessions[1], "Tolvex "), 1u) << line;
    EXPECT_EQ(sessions[1], sessions[0]) << line;
  }
}

// A host that runs its standard-I/O doors with DOOR32.SYS type 0: with a
// stdio line the session is the caller's, not a local one.
TEST_F(HostLineTest, ALocalMarkOnAStdioLineIsTheCaller) {
  std::string sessions[2];
  for (int type : {2, 0}) {
    samplebbs::WriteBytes(node_ / "DOOR32.SYS", Door32(type, "-1"));
    ProgramOptions o = Door({"-d", (node_ / "DOOR32.SYS").string(), "-l", "stdio"});
    o.stdio_pty = true;
    RunningProgram p(o);
    sessions[type == 0] = Converse(p);
    EXPECT_EQ(p.local_output(), "") << type;
  }
  EXPECT_GT(sessions[0].size(), 1000u);
  EXPECT_EQ(sessions[1], sessions[0]);
}

// With -l stdio, standard output is the caller's from the first byte: a
// start-up failure shows only on the operator's copy.
TEST_F(HostLineTest, AStdioLineGetsNothingOfAStartUpFailure) {
  samplebbs::WriteBytes(node_ / "DOOR.SYS", samplebbs::CrLfText({"COM7:", "38400"}));
  fs::path copy = dir_.path() / "operator.screen";
  for (bool with_copy : {false, true}) {
    std::vector<std::string> args = {"-d", (node_ / "DOOR.SYS").string(), "-l", "stdio"};
    if (with_copy) args.insert(args.end(), {"--local-screen", copy.string()});
    ProgramOptions o = Door(args);
    o.stdio_pty = true;
    RunningProgram p(o);
    EXPECT_EQ(p.Wait(), 0);
    p.PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(p.remote_output(), "") << with_copy;
  }
  EXPECT_NE(testing_support::ReadFile(copy).find("#ERROR: Invalid port number! (only 1-4 allowed)"), std::string::npos);
}

// A message for the operator (here: the log cannot be opened) goes to
// standard error only where standard error is not the caller's line.
TEST_F(HostLineTest, NoMessageOnAStandardErrorThatIsTheCallers) {
  samplebbs::WriteBytes(node_ / "DOOR32.SYS", Door32(1, "3"));
  const std::string message = "cannot open log '" + (dir_.path() / "none" / "doors.log").string() + "'";
  for (bool stdio : {true, false}) {
    for (bool callers : {true, false}) {
      std::vector<std::string> args = {"-d", (node_ / "DOOR32.SYS").string(), "--log",
                                       (dir_.path() / "none" / "doors.log").string()};
      if (stdio) args.insert(args.end(), {"-l", "stdio"});
      ProgramOptions o = Door(args);
      o.stdio_pty = stdio;
      o.remote_socket = !stdio;
      o.stderr_to_caller = callers;
      if (!callers) o.stderr_path = (dir_.path() / "stderr").string();
      RunningProgram p(o);
      std::string seen = Converse(p);
      std::string shown = std::string(stdio ? "stdio" : "socket") + (callers ? ", the caller's" : ", a file");
      EXPECT_EQ(seen.find("cannot open log"), std::string::npos) << shown;
      EXPECT_NE(seen.find("Scan how many days back?"), std::string::npos) << shown;
      if (!callers) {
        EXPECT_EQ(Occurrences(testing_support::ReadFile(o.stderr_path), message), 1u) << shown;
      }
    }
  }
}

}  // namespace
