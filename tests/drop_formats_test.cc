// Every drop-file format, as each host writes it: the session it gives the
// caller is, byte for byte, the session that DORINFO1.DEF and EXITINFO.BBS
// with the same record give under the start the doors were first made
// for.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/classic_session.h"
#include "tests/file_support.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/text_support.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramOptions;
using testing_support::RunningProgram;

constexpr time_t kDay = 24 * 60 * 60;

using Record = testing_support::CallerRecord;
using testing_support::ClassicSession;
using testing_support::Converse;
using testing_support::ExitinfoOf;
using testing_support::ProgramOperands;

// The last call `days` ago in the form `form` names: MM/DD/YY, MM-DD-YY,
// MM-DD-YYYY or "MM/DD/YY HH:MM".
std::string Day(int days, const std::string& form) {
  time_t when = std::time(nullptr) - days * kDay;
  tm t{};
  localtime_r(&when, &t);
  char sep = form[2];
  char buf[32];
  if (form == "MM-DD-YYYY") {
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  } else {
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", t.tm_mon + 1, sep, t.tm_mday, sep, t.tm_year % 100);
  }
  std::string text = buf;
  if (form.size() > 8 && form.ends_with("HH:MM")) text += " 10:58";
  return text;
}

// The file's lines (the text's, one per '\n') with each {FORM} put in as
// Day gives it, each ended by `end`.
std::string FileText(std::string_view lines, int days, const std::string& end) {
  std::string text;
  while (!lines.empty()) {
    size_t nl = lines.find('\n');
    std::string line(lines.substr(0, nl));
    lines.remove_prefix(nl == std::string_view::npos ? lines.size() : nl + 1);
    size_t open = line.find('{');
    if (open != std::string::npos) {
      size_t close = line.find('}', open);
      line.replace(open, close - open + 1, Day(days, line.substr(open + 1, close - open - 1)));
    }
    text += line + end;
  }
  return text;
}

struct FormatCase {
  const char* name;  // the host style, for the test's name
  std::string file;  // the drop file's name as the host writes it
  const char* lines;
  std::string end;  // the line end
  Record record;
  // What the sysop gives on the command line besides -d: what the format
  // does not carry.
  std::vector<std::string> args = {};
  bool exitinfo = false;  // the record is (also) in an EXITINFO.BBS beside it
  std::string program = TOLVEX_PATH;
  std::string node_option = {};  // --node for the directory
};

const std::string kFlags1 = "X------- -------- -------- --------";

std::vector<FormatCase> Cases() {
  return {
      // A host that hands over the caller's socket (type 1: bytes as they
      // are, the descriptor on line 2).
      {"Door32SocketHandedOver",
       "DOOR32.SYS",
       R"(1
3
38400
SAMPLE HOST 1.0
12
Jane Caller
jane
20
58
1
2)",
       "\r\n",
       {20, {0x01, 0, 0, 0}, 9, 5, true},
       {"--rows", "9", "--new-days", "5", "--flags", kFlags1}},
      // One that runs the door on its own connection, named by --line.
      {"Door32LinePlainText",
       "door32.sys",
       R"(2
-1
115200
SAMPLE HOST 1.0
3
Sam Sysop
sam
150
58
0
1)",
       "\n",
       {150, {0, 0, 0, 0}, 12, 30, false},
       {"-l", "fd:3", "--rows", "12", "--new-days", "30"}},
      {"DoorSys52Lines",
       "DOOR.SYS",
       R"(COM1:
19200
8
1
19200
Y
Y
Y
Y
JANE CALLER
ANYTOWN
555-1234
555-4321
SECRET
110
3
{MM/DD/YY}
3600
60
GR
10
N
1,2,3
1
12/31/99
7
Y
0
0
0
0
9999
01/01/94
C:\BBS\
C:\BBS\
SYSOP
JANE
00:05
Y
N
N
7
0
01/01/94
0
0
0
0
None
0
0
0)",
       "\r\n",
       {110, {0x01, 0, 0, 0}, 10, 3, true},
       {"--flags", kFlags1}},
      // The 52 lines with LF ends, the whole year, and a page length that
      // the sysop corrects with --rows (the host's terminal has 8).
      {"DoorSysWholeYearRowsCorrected",
       "door.sys",
       R"(COM1:
38400
8
1
38400
Y
Y
Y
Y
jane
ANYTOWN
555-1234
555-4321
SECRET
20
3
{MM-DD-YYYY}
3600
60
NG
25
N
1
1
01-01-1971
1
Y
0
0
0
0
9999
01-01-1971
/srv/bbs/
/srv/bbs/
SYSOP
jane
00:05
Y
N
N
7
0
01-01-1971
0
0
0
0
None
0
0
0)",
       "\n",
       {20, {0, 0, 0, 0}, 8, 12, false},
       {"--rows", "8"}},
      // The older 31-line form, for kimbra.
      {"DoorSys31LinesKimbra",
       "DOOR.SYS",
       R"(COM1:
19200
8
1
19200
Y
Y
Y
Y
JANE CALLER
ANYTOWN
555-1234
555-4321
SECRET
20
3
{MM/DD/YY}
3600
60
GR
11
N
1
1
12/31/99
7
Y
0
0
0
0)",
       "\r\n",
       {20, {0, 0, 0, 0}, 11, 2, true},
       {},
       false,
       KIMBRA_PATH},
      // DORINFO1.DEF as three hosts write it.
      {"Dorinfo1Speed57600Graphics2",
       "DORINFO1.DEF",
       R"(SAMPLE BBS
JOHN
DOE
COM1
57600
0
JANE
CALLER
ANYTOWN
2
20
60)",
       "\r\n",
       {20, {0x01, 0, 0, 0}, 10, 7, true},
       {"--rows", "10", "--flags", kFlags1}},
      {"Dorinfo1LowerCase38400Baud",
       "dorinfo1.def",
       R"(SAMPLE BBS
JOHN
DOE
COM1
38400 BAUD,N,8,1
0
JANE
CALLER
ANYTOWN
1
100
60)",
       "\r\n",
       {100, {0, 0, 0, 0}, 14, 9, true},
       {"--rows", "14", "--new-days", "9"}},
      {"Dorinfo1115200BaudWithExitinfo",
       "DORINFO1.DEF",
       R"(SAMPLE BBS
JOHN
DOE
COM1
115200 BAUD,N,8,1
0
JANE
CALLER
ANYTOWN
1
20
60)",
       "\n",
       {150, {0x01, 0, 0, 0}, 13, 4, true},
       {},
       true},
      {"DorinfoANode10",
       "DORINFOA.DEF",
       R"(SAMPLE BBS
JOHN
DOE
COM1
115200 BAUD,N,8,1
0
JANE
CALLER
ANYTOWN
1
20
60)",
       "\r\n",
       {20, {0, 0, 0, 0}, 9, 6, true},
       {"--rows", "9", "--new-days", "6"},
       false,
       TOLVEX_PATH,
       "10"},
      // As one multi-node host writes it: upper case, a log file name on
      // line 19 and the speed on 20.
      {"ChainTxt",
       "CHAIN.TXT",
       R"(27
JANEC
JANE CALLER

21
F
0
{MM/DD/YY}
80
11
110
0
0
1
1
3600
C:\SBBS\DATA\GFILES\
C:\SBBS\DATA\
NODE1.LOG
115200
1
SAMPLE BBS
SYSOP
0
0
0
0
0
0
0)",
       "\n",
       {110, {0x01, 0, 0, 0}, 11, 4, true},
       {"--flags", kFlags1}},
      {"ChainTxtKimbraPlainText",
       "chain.txt",
       R"(3
SAM
SAM SYSOP

40
M
0
{MM/DD/YY}
80
9
255
1
1
0
1
3600)",
       "\r\n",
       {255, {0, 0, 0, 0}, 9, 6, false},
       {},
       false,
       KIMBRA_PATH},
      // No security level, no last call: the sysop gives them.
      {"DoorfileSr",
       "DOORFILE.SR",
       R"(Jane Caller
1 
1
12
19200
1
60
Jane Caller)",
       "\r\n",
       {120, {0x01, 0, 0, 0}, 12, 8, true},
       {"--security", "120", "--flags", kFlags1, "--new-days", "8"}},
      {"CallinfoBbs",
       "CALLINFO.BBS",
       R"(JANE CALLER
4
ANYTOWN
150
60
COLOR
HUSH-HUSH
12
60
1
0
0
0
0
0
0
0
{MM/DD/YY HH:MM}
0
0
12/27/26
0
13
0
0
0
0
REMOTE
COM1
0
38400
0
0
0
1
0)",
       "\r\n",
       {150, {0x01, 0, 0, 0}, 13, 5, true},
       {"--flags", kFlags1}},
      {"SfdoorsDat",
       "SFDOORS.DAT",
       R"(7
Jane Caller
HUSH-HUSH
Jane
38400
1
60
3600
C:\SF\
TRUE
30
FALSE
FALSE
0
0
0
0
0
0
0
0
0
0
1
0
0
0
0
0
0
0
0)",
       "\r\n",
       {30, {0x01, 0, 0, 0}, 15, 10, true},
       {"--rows", "15", "--new-days", "10", "--flags", kFlags1}},
      {"TribbsSys",
       "tribbs.sys",
       R"(7
Jane Caller
HUSH-HUSH
255
N
Y
60
555-1234
Anytown
C:\TRIBBS\
1
1
19200
0
N
N
SAMPLE BBS
SYSOP
janec)",
       "\n",
       {255, {0, 0, 0, 0}, 10, 3, true},
       {"--rows", "10", "--new-days", "3"}},
  };
}

class DropFormatTest : public ::testing::TestWithParam<size_t> {
 protected:
  DropFormatTest() {
    inst_ = samplebbs::BuildFriendlySample(dir_.path() / "bbs", std::time(nullptr));
    node_ = dir_.path() / "host" / "node1";
    door_ = dir_.path() / "doors";
    fs::create_directories(node_);
    fs::create_directories(door_);
  }

  // The door as a host runs it: in its own directory, with only the
  // variables configured for it and the caller on fd 3.
  std::string HostSession(const FormatCase& c, const std::string& dropfile, const std::vector<std::string>& more) {
    ProgramOptions o;
    o.program = c.program;
    o.cwd = door_;
    o.clean_environment = true;
    o.env = {{"PATH", "/usr/bin:/bin"}};
    o.remote_socket = true;
    // The COM port's line; a DOOR32.SYS names its own (a handle, or --line).
    if (!c.file.starts_with("DOOR32") && !c.file.starts_with("door32")) o.fossil_setting = "fd:3";
    o.args = {"--drive", "C=" + inst_.root.string(), "--ra", "C:\\BBS", "-d", dropfile};
    o.args.insert(o.args.end(), more.begin(), more.end());
    o.args.insert(o.args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> operands = ProgramOperands(c.program);
    o.args.insert(o.args.end(), operands.begin(), operands.end());
    RunningProgram p(o);
    return Converse(p, c.program == TOLVEX_PATH, c.record.ansi);
  }

  testing_support::TempDir dir_;
  samplebbs::Installation inst_;
  fs::path node_;
  fs::path door_;
};

TEST_P(DropFormatTest, GivesTheSessionOfTheSameRecordInThePair) {
  const FormatCase c = Cases()[GetParam()];
  std::string expected = ClassicSession(inst_, c.program, c.record);
  ASSERT_GT(expected.size(), 500u);
  samplebbs::WriteBytes(node_ / c.file, FileText(c.lines, c.record.days, c.end));
  if (c.exitinfo) {
    // One host writes a longer record whose first fields are the same.
    samplebbs::WriteBytes(node_ / "EXITINFO.BBS",
                          samplebbs::EncodeUserRecord(ExitinfoOf(c.record)) + std::string(300, '\x01'));
  }
  std::vector<std::string> node_option;
  if (!c.node_option.empty()) node_option = {"--node", c.node_option};
  EXPECT_EQ(HostSession(c, (node_ / c.file).string(), {}), expected) << "-d " << c.file;
  EXPECT_EQ(HostSession(c, node_.string(), node_option), expected) << "-d DIR";
}

std::string CaseName(const ::testing::TestParamInfo<size_t>& param) { return Cases()[param.param].name; }

INSTANTIATE_TEST_SUITE_P(Formats, DropFormatTest, ::testing::Range<size_t>(0, Cases().size()), CaseName);

// Of three formats in one directory, the newest is read: the host wrote it
// for this call, the others are left from doors that asked for them.
TEST(DropFormatDirectory, TheNewestOfThreeIsRead) {
  testing_support::TempDir dir;
  samplebbs::Installation inst = samplebbs::BuildFriendlySample(dir.path() / "bbs", std::time(nullptr));
  fs::path node = dir.path() / "node";
  fs::create_directories(node);
  Record r{150, {0, 0, 0, 0}, 12, 3, true};
  std::string expected = ClassicSession(inst, TOLVEX_PATH, r);
  samplebbs::WriteBytes(node / "DOOR32.SYS", "1\r\n3\r\n38400\r\nHOST\r\n1\r\nJane\r\njane\r\n10\r\n60\r\n0\r\n1\r\n");
  samplebbs::WriteBytes(node / "DORINFO1.DEF", FileText("B\nJ\nD\nCOM1\n19200\n0\nJ\nC\nT\n0\n10\n60", 0, "\r\n"));
  samplebbs::WriteBytes(node / "door.sys", FileText(R"(COM1:
19200
8
1
19200
Y
Y
Y
Y
JANE CALLER
T
1
2
S
150
3
{MM/DD/YY}
1
1
GR
12)",
                                                    r.days, "\r\n"));
  auto now = fs::file_time_type::clock::now();
  fs::last_write_time(node / "DOOR32.SYS", now - std::chrono::hours(30));
  fs::last_write_time(node / "DORINFO1.DEF", now - std::chrono::hours(2));
  fs::path log = dir.path() / "sysop.log";
  ProgramOptions o =
      testing_support::DoorOptions(TOLVEX_PATH, inst.root, dir.path(), {"-d", node.string(), "--log", log.string()});
  o.remote_socket = true;
  RunningProgram p(o);
  EXPECT_EQ(Converse(p, true, true), expected);
  EXPECT_NE(testing_support::ReadFile(log).find(node.string() + "/: drop file door.sys\n"), std::string::npos)
      << testing_support::ReadFile(log);
}

// A drop file's password line is read past: it never reaches the caller,
// the local screen, the sysop's log or the kept state, in a whole session
// or in a start-up failure.
TEST(DropFormatPasswords, AreNeverKeptShownOrLogged) {
  constexpr char kPassword[] = "HUSH-HUSH-42";
  struct PasswordCase {
    std::string file;
    std::string text;     // the password on its line
    std::string failing;  // the same with a port of no COM: the start ends after it is read
  } cases[] = {
      {"DOOR.SYS",
       "COM1:\n19200\n8\n1\n19200\nY\nY\nY\nY\nJANE CALLER\nTOWN\n1\n2\nHUSH-HUSH-42\n20\n3\n\n1\n1\nGR\n10",
       "COM9:\n19200\n8\n1\n19200\nY\nY\nY\nY\nJANE CALLER\nTOWN\n1\n2\nHUSH-HUSH-42\n20\n3\n\n1\n1\nGR\n10"},
      {"CALLINFO.BBS",
       "JANE CALLER\n4\nTOWN\n20\n60\nCOLOR\nHUSH-HUSH-42\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n\n0\n0\n0\n0\n10\n0\n0\n0\n"
       "0\nREMOTE\nCOM1",
       "JANE CALLER\n4\nTOWN\n20\n60\nCOLOR\nHUSH-HUSH-42\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n\n0\n0\n0\n0\n10\n0\n0\n0\n"
       "0\nREMOTE\nCOM9"},
      {"SFDOORS.DAT", "0\nJane Caller\nHUSH-HUSH-42\nJane\n19200\n1\n60\n3600\nC:\\\nTRUE\n20",
       "0\nJane Caller\nHUSH-HUSH-42\nJane\n19200\n9\n60\n3600\nC:\\\nTRUE\n20"},
      {"TRIBBS.SYS", "0\nJane Caller\nHUSH-HUSH-42\n20\nN\nY\n60\n1\nTown\nC:\\\n1\n1\n19200",
       "0\nJane Caller\nHUSH-HUSH-42\n20\nN\nY\n60\n1\nTown\nC:\\\n1\n9\n19200"},
  };
  for (const PasswordCase& c : cases) {
    for (bool failing : {false, true}) {
      testing_support::TempDir dir;
      samplebbs::Installation inst = samplebbs::BuildFriendlySample(dir.path() / "bbs", std::time(nullptr));
      fs::path node = dir.path() / "node", state = dir.path() / "state", log = dir.path() / "sysop.log";
      fs::create_directories(node);
      fs::create_directories(state);
      std::string text = failing ? c.failing : c.text;
      samplebbs::WriteBytes(node / c.file, text);
      ProgramOptions o = testing_support::DoorOptions(TOLVEX_PATH, inst.root, dir.path(),
                                                      {"-d", node.string(), "--rows", "10", "--state", state.string(),
                                                       "--log", log.string()});
      o.remote_socket = true;
      RunningProgram p(o);
      if (failing) {
        EXPECT_EQ(p.Wait(), 0) << c.file;
        EXPECT_NE(p.local_output().find("#ERROR: Invalid port number!"), std::string::npos) << c.file;
      } else {
        Converse(p, true, true);
        EXPECT_NE(p.remote_output().find("Scan how many days back?"), std::string::npos) << c.file;
      }
      std::string shown = c.file + (failing ? " failing" : "");
      EXPECT_EQ(p.remote_output().find(kPassword), std::string::npos) << shown;
      EXPECT_EQ(p.local_output().find(kPassword), std::string::npos) << shown;
      std::string logged = testing_support::ReadFile(log);
      EXPECT_NE(logged.find("drop file " + c.file), std::string::npos) << shown << ": " << logged;
      EXPECT_EQ(logged.find(kPassword), std::string::npos) << shown;
      for (const auto& kept : fs::directory_iterator(state)) {
        EXPECT_EQ(testing_support::ReadFile(kept.path()).find(kPassword), std::string::npos) << shown;
      }
      // A state was written, without it.
      if (!failing) {
        EXPECT_FALSE(fs::is_empty(state)) << shown;
      }
    }
  }
}

// The scan window's default for each kind of last call: under -d a day
// after today, or a year outside 1980-2079, is no last call (today less
// --new-days); with no options the record's date counts as it stands.
struct LastCallCase {
  const char* name;                     // Pair...: DORINFO1.DEF and EXITINFO.BBS with no options
  std::string door_sys;                 // DOOR.SYS line 17 under -d
  std::optional<std::string> exitinfo;  // EXITINFO.BBS's last call, MM-DD-YY
  std::string offered;                  // the window's default
};

// Whole days from the local date `ymd` to today.
int DaysSince(std::chrono::year_month_day ymd) {
  time_t now = std::time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  std::chrono::year_month_day today{std::chrono::year(t.tm_year + 1900), std::chrono::month(t.tm_mon + 1),
                                    std::chrono::day(t.tm_mday)};
  return static_cast<int>((std::chrono::sys_days(today) - std::chrono::sys_days(ymd)).count());
}

std::vector<LastCallCase> LastCallCases() {
  using std::chrono::January;
  std::string to_2071 = std::to_string(DaysSince(std::chrono::year(2071) / January / 1));
  return {
      {"TwoDigitYear", Day(3, "MM/DD/YY"), std::nullopt, "3"},
      {"WholeYear", Day(4, "MM-DD-YYYY"), std::nullopt, "4"},
      {"Today", Day(0, "MM/DD/YY"), std::nullopt, "0"},
      {"Tomorrow", Day(-1, "MM/DD/YY"), std::nullopt, "7"},
      {"A2071", "01/01/71", std::nullopt, "7"},
      {"A1971", "01-01-1971", std::nullopt, "7"},
      {"A2080", "01-01-2080", std::nullopt, "7"},
      {"NoDay", "02/30/26", std::nullopt, "7"},
      {"Blank", "", std::nullopt, "7"},
      {"ExitinfoBesideWins", Day(3, "MM/DD/YY"), Day(5, "MM-DD-YY"), "5"},
      {"ExitinfoBesideTomorrow", Day(3, "MM/DD/YY"), Day(-1, "MM-DD-YY"), "7"},
      {"PairOfFiveDays", {}, Day(5, "MM-DD-YY"), "5"},
      {"PairTomorrow", {}, Day(-1, "MM-DD-YY"), "-1"},
      {"Pair2071", {}, "01-01-71", to_2071},
      {"PairNoDay", {}, "02-30-94", "0"},
  };
}

class DropFormatLastCall : public ::testing::TestWithParam<size_t> {};

TEST_P(DropFormatLastCall, GivesTheScanWindowsDefault) {
  const LastCallCase c = LastCallCases()[GetParam()];
  testing_support::TempDir dir;
  samplebbs::Installation inst = samplebbs::BuildFriendlySample(dir.path() / "bbs", std::time(nullptr));
  fs::remove(inst.node / "EXITINFO.BBS");
  std::vector<std::string> args;
  bool pair = std::string_view(c.name).starts_with("Pair");
  if (!pair) {
    fs::remove(inst.node / "DORINFO1.DEF");
    samplebbs::WriteBytes(inst.node / "DOOR.SYS",
                          FileText("COM1:\n19200\n8\n1\n19200\nY\nY\nY\nY\nJANE CALLER\nT\n1\n2\n"
                                   "S\n20\n3\n" +
                                       c.door_sys + "\n1\n1\nGR\n24",
                                   0, "\r\n"));
    args = {"-d", (inst.node / "DOOR.SYS").string(), "--new-days", "7"};
  } else {
    samplebbs::DropFile d;
    d.port = "COM1";
    samplebbs::WriteDorinfo(inst.node, d);
  }
  if (c.exitinfo) {
    samplebbs::UserRecord u;
    u.last_call = *c.exitinfo;
    samplebbs::WriteExitinfo(inst.node, u);
  }
  ProgramOptions o = testing_support::DoorOptions(TOLVEX_PATH, inst.root, inst.node, args);
  o.remote_socket = true;
  RunningProgram p(o);
  std::string seen = Converse(p, true, true);
  EXPECT_NE(seen.find("(Enter = " + c.offered + " days): "), std::string::npos) << seen.substr(0, 80);
}

INSTANTIATE_TEST_SUITE_P(Cases, DropFormatLastCall, ::testing::Range<size_t>(0, LastCallCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                           return std::string(LastCallCases()[param.param].name);
                         });

}  // namespace
