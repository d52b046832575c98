// The sysop's log with the real programs: what a name, a path or a DOS
// text puts in a message or a log line cannot act on the sysop's terminal;
// a line cut short by a full disk is never glued to the next session's;
// and a syslog that is not there is told once and gets the lines of the
// sessions after it comes.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/file_support.h"
#include "tests/log_socket.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/text_support.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramOptions;
using namespace std::chrono_literals;
using testing_support::LogSocket;
using testing_support::ReadFile;
using testing_support::RunningProgram;

struct SysopLogRun : ::testing::Test {
  SysopLogRun() {
    inst = samplebbs::BuildFriendlySample(dir.path() / "bbs", std::time(nullptr));
    fs::create_directories(bare);
  }
  // A session that ends at once with one line for the log: its node
  // directory has no drop file.
  ProgramOptions Session(const std::string& log) {
    ProgramOptions o = testing_support::DoorOptions(KIMBRA_PATH, inst.root, bare, {"--log", log, "C:\\FILES"});
    o.stderr_path = (dir.path() / "stderr").string();
    return o;
  }
  // The session's exit code.
  static std::optional<int> Run(const ProgramOptions& o) {
    RunningProgram p(o);
    return p.Wait();
  }
  testing_support::TempDir dir;
  samplebbs::Installation inst;
  fs::path bare = dir.path() / "bare";
};

constexpr char kStamp[] = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ";

// A log named with an escape sequence and a bell in it is quoted with
// them shown as '?'; a node directory whose name holds C1 controls in
// UTF-8, and RA with a code page 437 letter, reach the log as readable
// text: the letter in UTF-8, the controls as '?'.
TEST_F(SysopLogRun, NamesAndTextsReachTheSysopWithoutControls) {
  fs::path bad_dir = dir.path() / "a\x1b]0;owned\x07";
  EXPECT_EQ(Run(Session((bad_dir / "doors.log").string())), 0);
  EXPECT_EQ(ReadFile(dir.path() / "stderr"),
            "kimbra: cannot open log '" + dir.path().string() + "/a?]0;owned?/doors.log': No such file or directory\n");

  fs::path node = dir.path() /
                  "node\xc2\x9b"
                  "6n\xc2\x90";
  fs::create_directories(node);
  fs::copy(inst.node, node);
  fs::path log = dir.path() / "doors.log";
  ProgramOptions o = testing_support::DoorOptions(TOLVEX_PATH, inst.root, node, {"--log", log.string()});
  o.stderr_path = (dir.path() / "stderr").string();
  o.env["RA"] = "C:\\BBS\\CAF\x82";
  RunningProgram p(o);
  ASSERT_TRUE(p.WaitForLocal("days): "));
  p.SendLocal("\r");
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(ReadFile(dir.path() / "stderr"), "");
  std::string text = ReadFile(log);
  // The host path tried, whose last names are the DOS text as written:
  // its byte 82h is no UTF-8, and shows as '?'.
  std::string node_shown = "tolvex " + dir.path().string() + "/node?6n?: ";
  std::string want = node_shown + "cannot open " + (inst.root / "bbs").string() +
                     "/CAF?/files.ra: No such file or directory\n" + node_shown +
                     "#ERROR: C:\\BBS\\CAF\xc3\xa9\\files.ra not found !\n";
  EXPECT_TRUE(std::regex_match(text, std::regex(kStamp + std::string(".*\n") + kStamp + ".*\n"))) << text;
  EXPECT_EQ(std::regex_replace(text, std::regex(kStamp), ""), want);
}

// A session whose line the disk cuts short (here: the file size limit)
// leaves a piece without its line feed; the next session's line stands on
// a line of its own after it.
TEST_F(SysopLogRun, ALineCutShortIsNeverGluedToTheNextSessions) {
  fs::path log = dir.path() / "doors.log";
  const std::string earlier = "2026-01-01 00:00:00 an earlier session\n";
  samplebbs::WriteBytes(log, earlier);
  ProgramOptions o = Session(log.string());
  o.file_size_limit = earlier.size() + 12;
  EXPECT_EQ(Run(o), 0);
  std::string torn = ReadFile(log);
  ASSERT_EQ(torn.size(), earlier.size() + 12) << torn;
  EXPECT_EQ(Run(Session(log.string())), 0);
  std::string text = ReadFile(log);
  ASSERT_EQ(text.substr(0, torn.size()), torn);
  std::string next = text.substr(torn.size());
  EXPECT_TRUE(
      std::regex_match(next, std::regex("\n" + std::string(kStamp) + "kimbra .*: #ERROR: DorInfo1\\.Def not found!\n")))
      << next;
}

// No syslog at the socket named: told once on standard error, and the
// session goes on. A syslog that comes later gets the next session's line.
TEST_F(SysopLogRun, ASyslogThatIsNotThereIsToldOnceAndGetsTheLinesOnceItIs) {
  fs::path socket_path = dir.path() / "log.sock";
  std::string log = "syslog:" + socket_path.string();
  EXPECT_EQ(Run(Session(log)), 0);
  EXPECT_EQ(ReadFile(dir.path() / "stderr"), "kimbra: log '" + log + "': no syslog listens at '" +
                                                 socket_path.string() +
                                                 "' (No such file or directory); each line tries it again\n");
  LogSocket syslog(socket_path);
  ASSERT_TRUE(syslog.bound);
  EXPECT_EQ(Run(Session(log)), 0);
  EXPECT_EQ(ReadFile(dir.path() / "stderr"), "");
  std::vector<std::string> got = syslog.Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].ends_with(": #ERROR: DorInfo1.Def not found!")) << got[0];
}

// Each event reaches a syslog socket at its severity (facility user): err
// for a start-up failure, an error exit or a run-time error, warning for a
// file or directory that cannot be read and for a dropped copy, notice for
// a lost carrier and a signal, info for a note. The message leaves the
// program's name to the tag and gives the node directory and the text.
TEST_F(SysopLogRun, EachEventHasItsSeverityOnASyslogSocket) {
  fs::path socket_path = dir.path() / "log.sock";
  LogSocket syslog(socket_path);
  ASSERT_TRUE(syslog.bound);
  std::string log = "syslog:" + socket_path.string();
  std::string node = inst.node.string();
  std::string root = inst.root.string();
  struct Case {
    const char* name;
    std::function<ProgramOptions()> options;
    std::function<void(RunningProgram&)> act;
    // Each message's priority and text after the tag.
    std::vector<std::pair<std::string, std::string>> messages;
  } cases[] = {
      {"a missing area, and a word a host appended",
       [&] {
         return testing_support::DoorOptions(KIMBRA_PATH, inst.root, inst.node,
                                             {"--log", log, "C:\\FILES\\NOWHERE", "7"});
       },
       [](RunningProgram& p) { p.Converse(false, 30s); },
       {{"<14>", node + ": left alone, after the program's own words: '7'"},
        {"<12>", node + ": cannot read " + root + "/files/NOWHERE: No such file or directory"},
        {"<12>", node + ": cannot open " + root + "/files/NOWHERE/files.bbs: No such file or directory"},
        {"<11>", node + ": #ERROR: Files.bbs not found!"}}},
      {"a signal at the end prompt",
       [&] {
         return testing_support::DoorOptions(KIMBRA_PATH, inst.root, inst.node, {"--log", log, "C:\\FILES\\UPLOADS"});
       },
       [](RunningProgram& p) {
         ASSERT_TRUE(p.WaitForLocal(testing_support::kEndPrompt));
         p.Signal(SIGHUP);
       },
       {{"<13>", node + ": lost carrier (ended by a signal)"}}},
      {"a copy of the screen refused",
       [&] {
         ProgramOptions o = testing_support::DoorOptions(TOLVEX_PATH, inst.root, inst.node,
                                                         {"--log", log, "-l", "stdio", "--local-screen", "/dev/full"});
         o.stdio_pty = true;
         return o;
       },
       [](RunningProgram& p) { p.Converse(true, 30s); },
       {{"<12>", "no copy of the screen in '/dev/full': not a regular file, a pipe or a terminal"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunningProgram p(c.options());
    c.act(p);
    p.Wait(20s);
    std::vector<std::string> got = syslog.Received();
    ASSERT_EQ(got.size(), c.messages.size()) << ::testing::PrintToString(got);
    for (size_t i = 0; i < got.size(); ++i) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(got[i], m,
                                   std::regex(R"((<\d+>)[A-Z][a-z]{2} [ 123]\d \d\d:\d\d:\d\d )"
                                              R"((tolvex|kimbra)\[\d+\]: (.*))")))
          << got[i];
      EXPECT_EQ(m[1], c.messages[i].first) << got[i];
      EXPECT_EQ(m[3], c.messages[i].second) << got[i];
    }
  }
}

}  // namespace
