/*
 * Runs the start-up steps that read drop files against a simulated machine and real or in-memory
 * directories, and checks exit code, screen, sysop's log and session. DropFileTest covers the
 * start with no options, which reads DORINFO1.DEF and EXITINFO.BBS; NamedDropFileTest covers
 * starts with options, where the host's own file is found and read. In both, a body that gets
 * through ReadDropFile and ReadUserRecord throws SessionEnd with 42, so that 42 means success and
 * 0 a start-up failure. The tests between the two fixtures call the decoding functions directly.
 */
#include "door/dropfiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "door/console.h"
#include "door/host_dropfiles.h"
#include "door/run.h"
#include "tests/sim_session.h"
#include "tests/str255_printing.h"
#include "tests/test_program.h"

namespace door {
namespace {

using testing_support::MemoryBbs;
using testing_support::TestProgram;

// The system's reason for a name that is not there.
const std::string kMissing = "No such file or directory";

// The start with no options. Files go into the node directory of the simulated BBS, and the
// machine's screen, sent bytes and driver calls are kept in `bbs`, so a test that runs several
// starts must clear what it wants to compare.
struct DropFileTest : ::testing::Test {
  // Exit code 42 is thrown after both reads and is used by neither, so it tells a completed start
  // from a start-up failure (0) and from a run-time error (100).
  int Start() {
    return bbs.Run(program, [](Session& s) {
      ReadDropFile(s);
      ReadUserRecord(s);
      throw SessionEnd{42};
    });
  }
  // A list shorter than twelve lines is allowed: the reader gives empty lines past the end of the
  // file, which some tests rely on.
  void Dorinfo(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    bbs.WriteBytes(bbs.node() / "DORINFO1.DEF", text);
  }
  std::vector<std::string> Lines(const std::string& port, const std::string& speed, const std::string& ansi) {
    return {"BBS", "SYS", "OP", port, speed, "0", "JOHN", "DOE", "TOWN", ansi, "10", "60"};
  }
  TestProgram program;
  MemoryBbs bbs;
};

// The port is checked before the speed, and the speed before the driver. COM9 with speed 4800 and
// no driver has three things wrong and reports the port; COM1 with 4800 and no driver reports the
// speed. The match is exact, so com1 in lower case or COM1 with a blank after it is refused. The
// file of four lines has an empty speed and fails there.
TEST_F(DropFileTest, StartupFailuresInTheirOrder) {
  struct Case {
    std::vector<std::string> lines;
    bool driver;
    const char* message;
  } cases[] = {
      {Lines("com1", "2400", "1"), true, "#ERROR: Invalid port number! (only 1-4 allowed)"},
      {Lines("COM5", "2400", "1"), true, "#ERROR: Invalid port number! (only 1-4 allowed)"},
      {Lines("COM1 ", "2400", "1"), true, "#ERROR: Invalid port number! (only 1-4 allowed)"},
      {Lines("COM9", "4800", "1"), false, "#ERROR: Invalid port number! (only 1-4 allowed)"},
      {Lines("COM1", "4800", "1"), false, "#ERROR: Invalid baud rate!"},
      {Lines("COM1", "38400", "1"), true, "#ERROR: Invalid baud rate!"},
      {Lines("COM1", "2400 ", "1"), true, "#ERROR: Invalid baud rate!"},
      {{"a", "b", "c", "COM1"}, true, "#ERROR: Invalid baud rate!"},
      {Lines("COM2", "2400", "1"), false, "#ERROR: Fossil driver not found!"},
  };
  for (const auto& c : cases) {
    // The machine is shared by the cases, so its records are cleared; otherwise the exact
    // comparisons below would see the text and the count of the case before.
    bbs.machine.screen.clear();
    bbs.machine.fossil_installed = c.driver;
    bbs.machine.local_clears = 0;
    bbs.machine.sent.clear();
    Dorinfo(c.lines);
    // The record is in place, so a failure cannot come from a missing EXITINFO.BBS.
    bbs.WriteExitinfo(bbs.node(), {});
    EXPECT_EQ(Start(), 0) << c.message;
    EXPECT_EQ(bbs.machine.screen, std::string(c.message) + "\r\n");
    EXPECT_EQ(bbs.machine.local_clears, 1);
    // The message is for the local screen: nothing may have gone out to the caller, even where the
    // driver is installed.
    EXPECT_TRUE(bbs.machine.sent.empty());
  }
}

// No file is written at all. The start ends before InitDriver, which the empty list of driver
// calls shows.
TEST_F(DropFileTest, MissingDorinfo) {
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(bbs.machine.screen, "#ERROR: DorInfo1.Def not found!\r\n");
  EXPECT_TRUE(bbs.machine.fossil_calls.empty());
}

// The file stops after COM0, so the speed line reads as empty, and no driver is installed. Either
// would end a remote start; a local one returns from ReadDorinfo1 before it looks at them.
TEST_F(DropFileTest, LocalSessionIgnoresTheSpeedAndTheDriver) {
  Dorinfo({"a", "b", "c", "COM0"});
  bbs.WriteExitinfo(bbs.node(), {});
  bbs.machine.fossil_installed = false;
  EXPECT_EQ(Start(), 42);
  EXPECT_TRUE(bbs.machine.fossil_calls.empty());
}

// Follows the values from both files into the session. COM2 becomes port 1, the first word of the
// speed line becomes 19200, and the record's two-digit year 99 becomes 1999 in the key 19991231.
TEST_F(DropFileTest, RemoteSessionSetsPortSpeedAndAnsi) {
  Dorinfo(Lines("COM2", "19200 BAUD,N,8,1", "1"));
  samplebbs::UserRecord u;
  u.last_call = "12-31-99";
  u.security = 300;
  u.screen_length = 25;
  u.flags = {1, 2, 3, 4};
  bbs.WriteExitinfo(bbs.node(), u);
  Session* seen = nullptr;
  // The values are copied here inside the run and compared after it; `seen` shows that the body
  // got past both reads.
  Session copy(bbs.machine, program);
  int rc = bbs.Run(program, [&](Session& s) {
    ReadDropFile(s);
    ReadUserRecord(s);
    seen = &s;
    copy.drop = s.drop;
    copy.user = s.user;
  });
  // The body returns here instead of throwing 42, and a run that ends that way gives 0. The code
  // alone would not tell it from a start-up failure, so `seen` is checked too.
  EXPECT_EQ(rc, 0);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(copy.drop.SessionMode, SessionMode::kRemote);
  EXPECT_EQ(copy.drop.FossilPort, 1);
  EXPECT_EQ(copy.drop.baud_rate, 19200);
  EXPECT_TRUE(copy.drop.ansi);
  EXPECT_EQ(copy.user.SecurityLevel, 300);
  EXPECT_EQ(copy.user.ScreenLength, 25);
  EXPECT_EQ(copy.user.UserFlags, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(LastCallKey(copy), 19991231);
  // init, flow control, then the line byte of 19200.
  auto& calls = bbs.machine.fossil_calls;
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].in.ax, 0x0003);
  // The driver counts ports from 0, so COM2 is 1 in DX.
  EXPECT_EQ(calls[2].in.dx, 1);
}

// The mark must be the text 1 and nothing else: 2, a 1 with a blank after it and an empty line
// leave graphics off. A drop file read under the options follows another rule, where 2 turns them
// on.
TEST_F(DropFileTest, AnsiOnlyForExactlyOne) {
  for (const char* graphics : {"0", "2", "1 ", ""}) {
    Dorinfo(Lines("COM0", "", graphics));
    bbs.WriteExitinfo(bbs.node(), {});
    // Starts as true, so that a run which ends before the body sets it fails the check.
    bool ansi = true;
    bbs.Run(program, [&](Session& s) {
      ReadDropFile(s);
      ansi = s.drop.ansi;
    });
    EXPECT_FALSE(ansi) << "[" << graphics << "]";
  }
}

// A host on Linux may end the lines with LF alone: they read as with CR LF
// (or CR).
TEST_F(DropFileTest, LfEndsReadAsCrLf) {
  // The same twelve lines with three line ends must give the same session. With the CR LF case as
  // the measure, a reader that missed LF or CR alone would take the whole file for one line and
  // refuse the empty port.
  for (const char* end : {"\r\n", "\n", "\r"}) {
    std::string text;
    for (const auto& l : Lines("COM2", "19200 BAUD,N,8,1", "1")) text += l + end;
    bbs.WriteBytes(bbs.node() / "DORINFO1.DEF", text);
    DropInfo got;
    int code = bbs.Run(program, [&](Session& s) {
      ReadDropFile(s);
      got = s.drop;
      throw SessionEnd{42};
    });
    // EXITINFO.BBS is not needed here, as the body stops after ReadDropFile.
    EXPECT_EQ(code, 42) << bbs.machine.screen;
    EXPECT_EQ(got.SessionMode, SessionMode::kRemote);
    EXPECT_EQ(got.FossilPort, 1);
    EXPECT_EQ(got.baud_rate, 19200);
    EXPECT_TRUE(got.ansi);
  }
  // Four LF lines, the fourth COM0: a local session.
  bbs.WriteBytes(bbs.node() / "DORINFO1.DEF", "BBS\nSYS\nOP\nCOM0\n2400\n");
  bbs.WriteExitinfo(bbs.node(), {});
  EXPECT_EQ(Start(), 42);
}

TEST_F(DropFileTest, OverlongLineDoesNotShiftTheNext) {
  Dorinfo({"a", "b", "c", "COM0" + std::string(60, 'x')});
  EXPECT_EQ(Start(), 0);
  Dorinfo({std::string(80, 'a'), "b", "c", "COM0"});
  bbs.WriteExitinfo(bbs.node(), {});
  EXPECT_EQ(Start(), 42);
}

// The record is 459 bytes long. One byte less is a run-time error 100, both as exit code and on
// the screen; exactly 459 is enough; and in a file of 1384 bytes (three records and 7 bytes) the
// first record is read and the rest left alone.
TEST_F(DropFileTest, ExitinfoSizes) {
  Dorinfo(Lines("COM0", "", "0"));
  bbs.WriteBytes(bbs.node() / "EXITINFO.BBS", std::string(458, '\0'));
  EXPECT_EQ(Start(), 100);
  EXPECT_NE(bbs.machine.screen.find("Runtime error 100"), std::string::npos);
  bbs.WriteBytes(bbs.node() / "EXITINFO.BBS", std::string(459, '\0'));
  EXPECT_EQ(Start(), 42);
  bbs.WriteBytes(bbs.node() / "EXITINFO.BBS", std::string(459 * 3 + 7, '\0'));
  EXPECT_EQ(Start(), 42);
}

// By now the drop file has been read and the driver is open, so the session is remote and ends by
// ErrorExit, not StartupFailure. The caller gets the cleared screen and the banner, while the
// message with its reason stays on the local screen.
TEST_F(DropFileTest, MissingExitinfoIsAnErrorExitInTheSessionsMode) {
  Dorinfo(Lines("COM1", "2400", "0"));
  EXPECT_EQ(Start(), 0);
  EXPECT_NE(bbs.machine.screen.find("#ERROR: exitinfo.bbs not found\r\n"), std::string::npos);
  std::string banner = BannerText(program).str();
  EXPECT_EQ(bbs.machine.sent, "\x1b[2J\x1b[H\x1b[2J\x1b[H" + banner + "\r\n");
}

// The window turns at 80: 79 is 2079 and 80 is 1980. A text without six digits in the right places
// gives 0. Six digits that make no calendar day still give a key, such as 20000000 for 00-00-00,
// because LastCallKey does not look at `real`.
TEST(LastCallKeyTest, WholeYearsWithTheWindow) {
  struct Case {
    std::string date;
    int32_t key;
  } cases[] = {{"12-31-99", 19991231}, {"01-05-00", 20000105}, {"03-05-94", 19940305},
               {"06-01-79", 20790601}, {"06-01-80", 19800601}, {"", 0},
               {"ab-cd-ef", 0},        {"1-5-00", 0},          {"12-31-9", 0},
               {" 1-05-94", 0},        {"+1-05-94", 0},        {"00-00-00", 20000000},
               {"02-30-94", 19940230}};
  TestProgram program;
  platform::SimMachine m;
  for (const auto& c : cases) {
    // A new session for each case, so no date is left from the one before.
    Session s(m, program);
    s.user.LastCallDate = c.date;
    EXPECT_EQ(LastCallKey(s), c.key) << c.date;
  }
}

// Keeps two questions apart: whether the text holds six digits, which decides if there is a date
// at all, and whether that date is in the calendar, which sets `real`. 02-29-00 is real as 2000 is
// a leap year; 02-29-94 is a date but not real. A blank or a sign in a digit's place gives no
// date.
TEST(LastCallKeyTest, ReadsADateOnlyFromSixDigits) {
  struct Case {
    std::string text;
    std::optional<CallDate> date;
  } cases[] = {
      {"01-05-94", CallDate{1994, 1, 5, true}},
      {"02-29-00", CallDate{2000, 2, 29, true}},
      {"02-29-94", CallDate{1994, 2, 29, false}},
      {"00-00-00", CallDate{2000, 0, 0, false}},
      {"12-32-79", CallDate{2079, 12, 32, false}},
      {" 1-05-94", std::nullopt},
      {"01-05- 4", std::nullopt},
      {"+1-05-94", std::nullopt},
      {"0x-05-94", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<CallDate> got = ReadLastCall(c.text);
    ASSERT_EQ(got.has_value(), c.date.has_value()) << c.text;
    // Both are empty here, as the line above has compared them, and there is nothing more to read.
    if (!got) continue;
    EXPECT_EQ(got->year, c.date->year) << c.text;
    EXPECT_EQ(got->month, c.date->month) << c.text;
    EXPECT_EQ(got->day, c.date->day) << c.text;
    EXPECT_EQ(got->real, c.date->real) << c.text;
  }
}

// A length byte of 200 would run far past the field. The reading is held to the field's room of 8,
// so the text is 12-31-99 and the XYZ after it is left out.
TEST(UserRecordTest, DamagedLengthByteReadsAsEight) {
  std::array<uint8_t, kUserRecordSize> r{};
  r[351] = 200;
  const char text[] = "12-31-99XYZ";
  for (size_t i = 0; i < 11; ++i) r[352 + i] = static_cast<uint8_t>(text[i]);
  EXPECT_EQ(DecodeUserRecord(r).LastCallDate, "12-31-99");
}

// Covers the three forms of the RA setting: not set gives a lone backslash, a path without one at
// its end gets it, and a path that has one is not given a second.
TEST(HostDirectoryTest, AlwaysEndsWithABackslash) {
  TestProgram program;
  platform::SimMachine m;
  Session s(m, program);
  FindHostDirectory(s);
  EXPECT_EQ(s.host_directory, "\\");
  m.env["RA"] = "C:\\BBS";
  FindHostDirectory(s);
  EXPECT_EQ(s.host_directory, "C:\\BBS\\");
  m.env["RA"] = "C:\\BBS\\";
  FindHostDirectory(s);
  EXPECT_EQ(s.host_directory, "C:\\BBS\\");
}

// --- A drop file named on the command line -------------------------------

namespace fs = std::filesystem;
using LineChanges = std::map<int, std::string>;  // line number → text

// The last line is ended too, so a file of n lines has n line ends.
std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

// Line numbers count from 1, as in the tables of the drop file formats, so a key must be at least
// 1. A number past the end makes the list longer, with empty lines in between.
std::vector<std::string> WithChanges(std::vector<std::string> lines, const LineChanges& changed) {
  for (const auto& [n, text] : changed) {
    if (lines.size() < static_cast<size_t>(n)) lines.resize(static_cast<size_t>(n));
    lines[static_cast<size_t>(n - 1)] = text;
  }
  return lines;
}

// Local unless changed; each kind with its own security level, to tell
// which file was read.
std::string Door32(const LineChanges& changed = {}) {
  return CrLf(
      WithChanges({"0", "-1", "115200", "HOST 1.0", "1", "Jane Caller", "jane", "32", "58", "1", "1"}, changed));
}
std::string DoorSys(const LineChanges& changed = {}) {
  // Lines that no test needs hold x, so that the others keep their numbers. The changes asked for
  // are laid over the defaults last and win: {15, ""} empties the security level of 20.
  std::vector<std::string> lines(26, "x");
  lines = WithChanges(lines, {{1, "COM0:"},
                              {2, "38400"},
                              {10, "JANE CALLER"},
                              {12, "SECRET"},
                              {15, "20"},
                              {17, "03/14/88"},
                              {20, "GR"},
                              {21, "23"},
                              {26, "1"}});
  return CrLf(WithChanges(lines, changed));
}
std::string DorinfoN(int n, const LineChanges& changed = {}) {
  return CrLf(WithChanges({"BBS", "SYS", "OP", "COM0", "57600", "0", "JANE", "CALLER", "TOWN", "2",
                           std::to_string(100 + n), "60"},
                          changed));
}

// Differs from the 32, 20 and 100 + n of the drop files, so a test can tell that the record in
// EXITINFO.BBS was used.
constexpr uint16_t kExitinfoSecurity = 459;

// What a successful start left in its session, copied out by the body so that it can be compared
// once the run is over.
struct Seen {
  DropInfo drop;
  UserInfo user;
  std::string key;
  std::string node;
};

// Starts with options, over real directories, as file times and the case of names matter here. Run
// gives StartOptions straight to RunDoor, so no command line is parsed: what parsing would put
// into the environment, a test has to set itself.
struct NamedDropFileTest : ::testing::Test {
  // A fixed day, 21 December 2026, so that dates worked out from today, and the test for a day
  // after today, come out the same whenever the tests run.
  NamedDropFileTest() { bbs.machine.today = {2026, 12, 21}; }
  TestProgram program;

  // Leaves a directory that exists as it is, with its files. A test that needs an empty one
  // removes it first and then calls this again.
  fs::path Dir(const std::string& name) {
    fs::path d = bbs.root() / name;
    fs::create_directories(d);
    return d;
  }
  // The last call is 01-02-03, a date that none of the drop files written here has, so it shows
  // where the session's date came from. A screen length of 0 is the default, which the record may
  // hold.
  void Exitinfo(const fs::path& dir, uint16_t screen_length = 0) {
    samplebbs::UserRecord u;
    u.last_call = "01-02-03";
    u.security = kExitinfoSecurity;
    u.screen_length = screen_length;
    samplebbs::WriteExitinfo(dir, u);
  }
  // The drop file and the caller's record read; 42 when both succeed.
  int Run(StartOptions o) {
    // Screen, log and `seen` start empty for each run, so a test can compare them whole.
    // Environment, kept state, sent bytes and driver calls are left as they are, and a test clears
    // those itself where they matter.
    bbs.machine.screen.clear();
    bbs.machine.sysop_log.clear();
    bbs.machine.sysop_log_severities.clear();
    seen.reset();
    return RunDoor(
        bbs.machine, program,
        [&](Session& s) {
          ReadDropFile(s);
          ReadUserRecord(s);
          // Reached after both reads have returned. A start that fails before this leaves `seen`
          // empty.
          seen = Seen{s.drop, s.user, s.state_key, s.node_directory};
          throw SessionEnd{42};
        },
        std::move(o));
  }
  // Sets the drop file and nothing else; rows, security, flags and line stay as not given.
  int Run(const std::string& drop_file) {
    StartOptions o;
    o.drop_file = drop_file;
    return Run(o);
  }
  // A setting that is not there reads as (none), so a test can tell it from one that is set but
  // empty.
  std::string Env(const std::string& name) const {
    auto it = bbs.machine.env.find(name);
    return it == bbs.machine.env.end() ? "(none)" : it->second;
  }

  testing_support::SimBbs bbs;
  // Has a value after a run that gave 42; look at the code first, as the tests do with ASSERT_EQ.
  std::optional<Seen> seen;
};

// The newest file wins, whatever its format; among equally new ones the order of formats decides,
// and among DORINFO files the lowest number where no node is given. A node given limits the
// DORINFO files to its own: node 3 with DORINFO2.DEF alone finds nothing. EXITINFO.BBS is no drop
// file by itself, but beside one it supplies the record.
TEST_F(NamedDropFileTest, WhichFileADirectoryGives) {
  struct Case {
    std::vector<std::string> files;
    int node;
    // The security level read, or the start of the message on the screen.
    std::variant<int, std::string> outcome;
    // Hours by which a file is older than the others.
    std::map<std::string, int> older = {};
  } cases[] = {
      // Of equally new files, DOOR32.SYS, DOOR.SYS, DORINFOn.DEF in that
      // order; EXITINFO.BBS beside any of them gives the whole record.
      {{"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF", "EXITINFO.BBS"}, 0, kExitinfoSecurity},
      {{"DOOR32.SYS", "DORINFO1.DEF", "EXITINFO.BBS"}, 2, kExitinfoSecurity},
      {{"DOOR32.SYS", "DOOR.SYS", "DORINFO2.DEF"}, 0, 32},
      {{"DOOR.SYS", "DORINFO2.DEF"}, 0, 20},
      {{"DOOR.SYS", "DORINFO2.DEF"}, 2, 20},
      // DORINFO1.DEF is a host's file like any other: no EXITINFO.BBS
      // needed.
      {{"DORINFO1.DEF"}, 0, 101},
      {{"DORINFO2.DEF", "DORINFO3.DEF"}, 0, 102},
      {{"DORINFO2.DEF", "DORINFO3.DEF"}, 3, 103},
      {{"DORINFO2.DEF"}, 3, std::string("#ERROR: No drop file found in ")},
      // Nodes 10-15 in decimal or as a hex digit.
      {{"DORINFO1.DEF", "DORINFOA.DEF"}, 10, 110},
      {{"DORINFO1.DEF", "DORINFO12.DEF"}, 12, 112},
      {{"DORINFOF.DEF"}, 0, 115},
      {{}, 0, std::string("#ERROR: No drop file found in ")},
      {{"EXITINFO.BBS"}, 0, std::string("#ERROR: No drop file found in ")},
      // The newest, whatever the order: the others are left over from
      // doors that asked for other formats.
      {{"DOOR32.SYS", "DOOR.SYS", "DORINFO2.DEF"}, 0, 102, {{"DOOR32.SYS", 2}, {"DOOR.SYS", 1}}},
      {{"DOOR32.SYS", "DOOR.SYS", "DORINFO2.DEF"}, 0, 20, {{"DOOR32.SYS", 1}, {"DORINFO2.DEF", 3}}},
      {{"DORINFO2.DEF", "DORINFO3.DEF"}, 0, 103, {{"DORINFO2.DEF", 1}}},
      // Names in any case.
      {{"door32.sys", "door.sys"}, 0, 32},
      {{"Door.Sys"}, 0, 20},
      {{"dorinfo4.def"}, 4, 104},
      {{"DOOR.SYS", "EXITINFO.BBS"}, 0, kExitinfoSecurity},
      {{"DORINFO2.DEF", "EXITINFO.BBS"}, 0, kExitinfoSecurity},
  };
  // Taken once for the whole test, so that files not listed in `older` get the very same time.
  // Their own times of writing would differ and make the last one written the newest.
  const auto now = fs::file_time_type::clock::now();
  int index = 0;
  for (const auto& c : cases) {
    // A directory for each case, so no file of an earlier one can be found.
    fs::path dir = Dir("case" + std::to_string(index++));
    std::string shown = ::testing::PrintToString(c.files) + " node " + std::to_string(c.node);
    for (const std::string& name : c.files) {
      const DropFormat* format = FormatOfName(name);
      std::string_view kind = format ? format->name : "";
      if (kind == "DOOR32.SYS") samplebbs::WriteBytes(dir / name, Door32());
      if (kind == "DOOR.SYS") samplebbs::WriteBytes(dir / name, DoorSys());
      if (kind == "DORINFOn.DEF") {
        // The place after the seven letters of DORINFO. A letter is a hex digit, so F gives 15;
        // otherwise stoi reads the digits up to the dot, so DORINFO12.DEF gives 12.
        char n = name[7];
        samplebbs::WriteBytes(dir / name, DorinfoN(n >= 'A' ? 10 + n - 'A' : std::stoi(name.substr(7))));
      }
      // EXITINFO.BBS is the one name in the table that FormatOfName does not know.
      if (format == nullptr) Exitinfo(dir);
      auto it = c.older.find(name);
      fs::last_write_time(dir / name, now - std::chrono::hours(it == c.older.end() ? 0 : it->second));
    }
    StartOptions o;
    o.drop_file = dir.string();
    o.node = c.node;
    int code = Run(o);
    if (const int* security = std::get_if<int>(&c.outcome)) {
      ASSERT_EQ(code, 42) << shown << ": " << bbs.machine.screen;
      EXPECT_EQ(seen->user.SecurityLevel, *security) << shown;
      // The log names the file that was read.
      ASSERT_EQ(bbs.machine.sysop_log.size(), 1u) << shown;
      // Takes off the program and directory before the first colon and blank. What is left is
      // "drop file " and the name, which starts at place 10.
      std::string read = bbs.machine.sysop_log[0].substr(bbs.machine.sysop_log[0].find(": ") + 2);
      ASSERT_TRUE(read.starts_with("drop file ")) << read;
      EXPECT_TRUE(fs::exists(dir / read.substr(10))) << read;
      const DropFormat* format = FormatOfName(read.substr(10));
      ASSERT_NE(format, nullptr) << read;
    } else {
      EXPECT_EQ(code, 0) << shown;
      EXPECT_NE(bbs.machine.screen.find(std::get<std::string>(c.outcome)), std::string::npos)
          << shown << ": " << bbs.machine.screen;
      // A failed search logs one line, the message itself; a successful one logs one line too,
      // with the file's name.
      EXPECT_EQ(bbs.machine.sysop_log.size(), 1u) << shown;
    }
    // The directory is the node's, with or without a slash given.
    if (seen) {
      // The directory was given without a slash, and the session's has one at its end, so that a
      // file name can be put straight after it.
      EXPECT_EQ(seen->node, dir.string() + "/") << shown;
    } else {
      EXPECT_TRUE(bbs.machine.sysop_log.at(0).starts_with("testdoor " + dir.string() + "/: ")) << shown;
    }
  }
  fs::path dir = Dir("slash");
  samplebbs::WriteBytes(dir / "DOOR.SYS", DoorSys());
  EXPECT_EQ(Run(dir.string() + "/"), 42);
  EXPECT_EQ(seen->node, dir.string() + "/");
}

// Any option given, and no -d: the current directory is looked in as a
// named one is, and DORINFO1.DEF read as a host's file.
TEST_F(NamedDropFileTest, AnyOptionReadsTheCurrentDirectoryAsAHostWritesIt) {
  // 57600 tells the two ways of reading apart: it is accepted when the file is read as a host's,
  // and refused by the five speeds of ReadDorinfo1, as the last run in this test shows.
  samplebbs::WriteBytes(bbs.node() / "DORINFO1.DEF", DorinfoN(1, {{4, "COM1"}, {5, "57600"}}));
  StartOptions o;
  // Stands for an option that says nothing about the drop file; drop_file stays empty.
  o.options_given = true;
  ASSERT_EQ(Run(o), 42) << bbs.machine.screen;
  EXPECT_TRUE(seen->drop.ansi);  // graphics 2
  EXPECT_EQ(seen->drop.baud_rate, 57600u);
  EXPECT_EQ(seen->user.SecurityLevel, 101);
  // The sysop knows that start's directory: no line names the file.
  EXPECT_TRUE(bbs.machine.sysop_log.empty());
  fs::remove(bbs.node() / "DORINFO1.DEF");
  EXPECT_EQ(Run(o), 0);
  // None there: the start's own message.
  EXPECT_EQ(bbs.machine.screen, "#ERROR: DorInfo1.Def not found!\r\n");
  // With no option at all, the pair by its own rules, as always.
  samplebbs::WriteBytes(bbs.node() / "DORINFO1.DEF", DorinfoN(1, {{4, "COM1"}, {5, "57600"}}));
  // No EXITINFO.BBS is there either, but the speed is refused first, so that is the message shown.
  EXPECT_EQ(Run(StartOptions{}), 0);
  EXPECT_EQ(bbs.machine.screen, "#ERROR: Invalid baud rate!\r\n");
}

// telnet:door32 is the socket on line 2 of the node's DOOR32.SYS, under
// any spelling of its name (the newest where there are several), whatever
// drop file the session reads; with none, no line.
TEST_F(NamedDropFileTest, TelnetDoor32NamesTheSocketOfTheNodesDoor32Sys) {
  // Blanks around the number are passed over, as " 7 " shows. 0, -1 and -3 are no descriptor, and
  // then the start ends with the usual driver message on the screen and the reason in the log.
  struct Case {
    std::vector<std::pair<std::string, std::string>> door32;  // name, line 2
    std::string line;                                         // FOSSIL_COM2 after, or the log's reason
  } cases[] = {
      {{{"DOOR32.SYS", "5"}}, "telnet:5"},
      {{{"door32.sys", " 7 "}}, "telnet:7"},
      {{{"Door32.Sys", "12"}}, "telnet:12"},
      {{{"DOOR32.SYS", "-1"}}, "hands over no descriptor"},
      {{{"DOOR32.SYS", "0"}}, "hands over no descriptor"},
      {{{"DOOR32.SYS", "-3"}}, "hands over no descriptor"},
      {{}, "telnet:door32: no DOOR32.SYS to read"},
  };
  fs::path dir = Dir("n1");
  for (const Case& c : cases) {
    // The spellings are different files on Linux, so those of the case before would stay and could
    // be found instead.
    fs::remove_all(dir);
    Dir("n1");
    // The session reads DOOR.SYS, which names COM2. DOOR32.SYS is opened just for the socket.
    samplebbs::WriteBytes(dir / "DOOR.SYS", DoorSys({{1, "COM2:"}}));
    for (const auto& [name, handle] : c.door32) samplebbs::WriteBytes(dir / name, Door32({{1, "2"}, {2, handle}}));
    // Set again for each case, as a successful start replaces it with the socket's number.
    bbs.machine.env["FOSSIL_COM2"] = "telnet:door32";
    int code = Run((dir / "DOOR.SYS").string());
    // The reason for a missing DOOR32.SYS starts with telnet: as well, so it has to be ruled out
    // by name to count as a failure.
    if (c.line.starts_with("telnet:") && c.line != "telnet:door32: no DOOR32.SYS to read") {
      EXPECT_EQ(code, 42) << c.line << ": " << bbs.machine.screen;
      EXPECT_EQ(Env("FOSSIL_COM2"), c.line);
      continue;
    }
    EXPECT_EQ(code, 0) << c.line;
    EXPECT_EQ(bbs.machine.screen, "#ERROR: Fossil driver not found!\r\n") << c.line;
    ASSERT_EQ(bbs.machine.sysop_log.size(), 1u);
    EXPECT_NE(bbs.machine.sysop_log[0].find(c.line), std::string::npos) << bbs.machine.sysop_log[0];
    EXPECT_TRUE(bbs.machine.sent.empty());
  }
  // Of two spellings, the newer.
  samplebbs::WriteBytes(dir / "DOOR32.SYS", Door32({{2, "8"}}));
  samplebbs::WriteBytes(dir / "door32.sys", Door32({{2, "9"}}));
  // The file with 8 is made an hour older, so the other spelling, with 9, must be the one read.
  fs::last_write_time(dir / "DOOR32.SYS", fs::file_time_type::clock::now() - std::chrono::hours(1));
  bbs.machine.env["FOSSIL_COM2"] = "telnet:door32";
  ASSERT_EQ(Run((dir / "DOOR.SYS").string()), 42);
  EXPECT_EQ(Env("FOSSIL_COM2"), "telnet:9");
  // The start with no options: the current directory's.
  samplebbs::WriteBytes(bbs.node() / "DORINFO1.DEF", DorinfoN(1, {{4, "COM1"}, {5, "2400"}}));
  Exitinfo(bbs.node());
  samplebbs::WriteBytes(bbs.node() / "door32.sys", Door32({{2, "6"}}));
  bbs.machine.env["FOSSIL_COM1"] = "telnet:door32";
  // This start goes through ReadDorinfo1, which has its own call of InitDriver, so the setting
  // must be replaced on that path too. The speed is 2400, one that it accepts.
  ASSERT_EQ(Run(StartOptions{}), 42) << bbs.machine.screen;
  EXPECT_EQ(Env("FOSSIL_COM1"), "telnet:6");
}

// The three ways today's hosts write DORINFO1.DEF, each read under -d.
TEST_F(NamedDropFileTest, Dorinfo1AsTodaysHostsWriteIt) {
  struct Case {
    const char* name;
    LineChanges changes;
    bool exitinfo;
    uint32_t speed;
    bool ansi;
    uint16_t security;
  } cases[] = {
      {"DORINFO1.DEF", {{4, "COM1"}, {5, "57600"}, {10, "2"}}, false, 57600, true, 101},
      {"dorinfo1.def", {{4, "COM1"}, {5, "38400 BAUD,N,8,1"}, {10, "1"}}, false, 38400, true, 101},
      {"DORINFO1.DEF", {{4, "COM1"}, {5, "115200 BAUD,N,8,1"}, {10, "1"}}, true, 115200, true, kExitinfoSecurity},
  };
  for (const Case& c : cases) {
    fs::path dir = Dir("host");
    // Without this, the EXITINFO.BBS or the other spelling of the name could remain and change
    // which file is read.
    fs::remove_all(dir);
    Dir("host");
    samplebbs::WriteBytes(dir / c.name, DorinfoN(1, c.changes));
    if (c.exitinfo) Exitinfo(dir);
    // Naming the directory and naming the file itself must come to the same session.
    for (const std::string& given : {dir.string(), (dir / c.name).string()}) {
      StartOptions o;
      o.drop_file = given;
      ASSERT_EQ(Run(o), 42) << given << ": " << bbs.machine.screen;
      EXPECT_EQ(seen->drop.baud_rate, c.speed) << given;
      EXPECT_EQ(seen->drop.ansi, c.ansi) << given;
      EXPECT_EQ(seen->user.SecurityLevel, c.security) << given;
    }
  }
}

// Runs the same options three times: without EXITINFO.BBS, with it, and with rows given as well.
// This shows which source each field of the user comes from.
TEST_F(NamedDropFileTest, ExitinfoBesideTheFileGivesTheWholeRecord) {
  fs::path dir = Dir("n1");
  samplebbs::WriteBytes(dir / "DOOR.SYS", DoorSys());
  StartOptions o;
  o.drop_file = (dir / "DOOR.SYS").string();
  o.security = 77;
  o.flags = FlagBytes{1, 0, 0, 0x80};
  ASSERT_EQ(Run(o), 42);
  // The file's security level; flags from the command line, as no text
  // format has them.
  EXPECT_EQ(seen->user.SecurityLevel, 20);
  EXPECT_EQ(seen->user.LastCallDate, "03-14-88");
  EXPECT_EQ(seen->user.ScreenLength, 23);
  EXPECT_EQ(seen->user.UserFlags, (FlagBytes{1, 0, 0, 0x80}));
  EXPECT_TRUE(seen->drop.ansi);
  Exitinfo(dir, 0);
  // A state that could be used, so that the empty key below means it was not looked at, and not
  // that there was none.
  bbs.machine.state["record 1"] = "2026-12-01\n";
  ASSERT_EQ(Run(o), 42);
  // Security, flags, last call and screen length all the record's: its
  // length of 0 is no gap to fill, and no kept state is looked at.
  EXPECT_EQ(seen->user.SecurityLevel, kExitinfoSecurity);
  EXPECT_EQ(seen->user.UserFlags, (FlagBytes{}));
  EXPECT_EQ(seen->user.LastCallDate, "01-02-03");
  EXPECT_EQ(seen->user.ScreenLength, 0);
  EXPECT_TRUE(seen->key.empty());
  // The drop file still gives the line and the graphics.
  EXPECT_TRUE(seen->drop.ansi);
  EXPECT_EQ(seen->drop.SessionMode, SessionMode::kLocal);
  // An explicit --rows wins over the record's length.
  o.rows = 40;
  ASSERT_EQ(Run(o), 42);
  EXPECT_EQ(seen->user.ScreenLength, 40);
  EXPECT_EQ(seen->user.SecurityLevel, kExitinfoSecurity);
}

// An EXITINFO.BBS too short for a user record is not used beside a host's
// file, and the log says so; the start with no options keeps its rule.
TEST_F(NamedDropFileTest, AShortExitinfoBesideTheFileIsNotUsed) {
  fs::path dir = Dir("n1");
  samplebbs::WriteBytes(dir / "DOOR.SYS", DoorSys());
  for (size_t size : {size_t{0}, size_t{458}}) {
    // Filled with a byte that is not zero, so that anything taken from the short file would show
    // in the security level.
    samplebbs::WriteBytes(dir / "EXITINFO.BBS", std::string(size, '\x7f'));
    ASSERT_EQ(Run((dir / "DOOR.SYS").string()), 42) << size;
    EXPECT_EQ(seen->user.SecurityLevel, 20) << size;
    // The file is named and not its directory, so the log has this one line and no line for the
    // file read.
    EXPECT_EQ(bbs.machine.sysop_log,
              std::vector<std::string>{"testdoor " + dir.string() + "/: EXITINFO.BBS of " + std::to_string(size) +
                                       " bytes holds no whole user record (459): not used"});
  }
  samplebbs::WriteBytes(dir / "EXITINFO.BBS", std::string(459, '\0'));
  ASSERT_EQ(Run((dir / "DOOR.SYS").string()), 42);
  // A record of zeros is long enough and is used: the level is its 0, not the 20 of DOOR.SYS.
  EXPECT_EQ(seen->user.SecurityLevel, 0);
  EXPECT_TRUE(bbs.machine.sysop_log.empty());
}

// The levels the sysop gives where the file has none.
TEST_F(NamedDropFileTest, SecurityAndFlagsFromTheCommandLine) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<uint16_t> security;
    uint16_t expected;
  } cases[] = {
      {"DOOR.SYS", DoorSys({{15, ""}}), 55, 55},
      {"DOOR.SYS", DoorSys({{15, "x"}}), 55, 55},
      {"DOOR.SYS", DoorSys({{15, ""}}), std::nullopt, 0},
      {"DOOR.SYS", DoorSys({{15, "0"}}), 55, 0},
      {"DOOR32.SYS", Door32(), 55, 32},
      {"DORINFO3.DEF", DorinfoN(3), 55, 103},
  };
  fs::path dir = Dir("n1");
  for (const Case& c : cases) {
    samplebbs::WriteBytes(dir / c.name, c.text);
    StartOptions o;
    o.drop_file = (dir / c.name).string();
    o.security = c.security;
    o.flags = FlagBytes{0xff, 0, 3, 0};
    ASSERT_EQ(Run(o), 42) << c.name;
    EXPECT_EQ(seen->user.SecurityLevel, c.expected) << c.name;
    EXPECT_EQ(seen->user.UserFlags, (FlagBytes{0xff, 0, 3, 0})) << c.name;
  }
}

// The order is rows as given, then the file's length, then the rows the caller's terminal reports,
// then 24. A length of 0 or an empty line in the file counts as none, but rows given as 0 is an
// answer and gives 0. Neither DOOR32.SYS nor DORINFO1.DEF supplies a length here, so those go on
// to the terminal.
TEST_F(NamedDropFileTest, ScreenLengthChain) {
  struct Case {
    std::string file;  // the drop file's text
    std::optional<int> rows;
    std::optional<uint16_t> caller_rows;
    uint16_t expected;
  } cases[] = {
      // An explicit --rows wins; without it, the file's length.
      {DoorSys({{21, "30"}}), 40, 50, 40},
      {DoorSys({{21, "30"}}), std::nullopt, 50, 30},
      {DoorSys({{21, "0"}}), 40, 50, 40},
      {DoorSys({{21, ""}}), 40, 50, 40},
      {DoorSys({{21, "0"}}), std::nullopt, 50, 50},
      {DoorSys({{21, "0"}}), std::nullopt, std::nullopt, 24},
      {DoorSys({{21, "0"}}), 0, 50, 0},
      {Door32(), 40, 50, 40},
      {Door32(), std::nullopt, 60, 60},
      {Door32(), std::nullopt, std::nullopt, 24},
      {DorinfoN(1), std::nullopt, 33, 33},
  };
  fs::path dir = Dir("n1");
  int index = 0;
  for (const auto& c : cases) {
    // The format goes by the file's name, so the name has to fit the text: DOOR32.SYS starts with
    // its connection type 0, DOOR.SYS with its port, and the rest is DORINFO1.DEF.
    std::string name = c.file.starts_with("0\r\n") ? "DOOR32.SYS"
                       : c.file.starts_with("COM") ? "DOOR.SYS"
                                                   : "DORINFO1.DEF";
    samplebbs::WriteBytes(dir / name, c.file);
    StartOptions o;
    o.drop_file = (dir / name).string();
    o.rows = c.rows;
    bbs.machine.caller_rows = c.caller_rows;
    ASSERT_EQ(Run(o), 42) << index << ": " << bbs.machine.screen;
    EXPECT_EQ(seen->user.ScreenLength, c.expected) << "case " << index;
    ++index;
  }
}

// The order is the file's date, then the kept state, then today less new_days. A date that is not
// in the calendar or lies after today is passed over: 01/01/71 reads as 2071, and with no state
// the result is 21 December less 7 days, 12-14-26. The state must be one exact YYYY-MM-DD, with at
// most one line end after it, and its year must fit the two-digit window.
TEST_F(NamedDropFileTest, LastCallChain) {
  struct Case {
    std::string last_call;            // DOOR.SYS line 17
    std::optional<std::string> kept;  // the state under the caller's key
    int new_days;
    const char* expected;
  } cases[] = {
      {"03/14/88", "2026-12-01\n", 7, "03-14-88"},
      {"", "2026-12-01\n", 7, "12-01-26"},
      {"", "2026-12-01", 7, "12-01-26"},
      {"", "2026-12-21\n", 7, "12-21-26"},
      {"02/30/94", "2026-12-01\n", 7, "12-01-26"},  // no date: the state
      // A day after today is no last call, nor is one that reads as such.
      {"12/22/26", "2026-12-01\n", 7, "12-01-26"},
      {"12/21/26", "2026-12-01\n", 7, "12-21-26"},
      {"01/01/71", std::nullopt, 7, "12-14-26"},  // 2071
      {"01-01-1971", std::nullopt, 7, "12-14-26"},
      {"01-01-2080", std::nullopt, 7, "12-14-26"},
      {"06-30-2025", std::nullopt, 7, "06-30-25"},
      {"12/31/79", std::nullopt, 7, "12-14-26"},  // 2079
      {"", "1980-01-01\n", 7, "01-01-80"},
      {"", std::nullopt, 7, "12-14-26"},
      {"", std::nullopt, 30, "11-21-26"},
      {"", std::nullopt, 0, "12-21-26"},
      {"", std::nullopt, 365, "12-21-25"},
      // Damaged state: the days back again.
      {"", "", 7, "12-14-26"},
      {"", "garbage\n", 7, "12-14-26"},
      {"", "2026-02-30\n", 7, "12-14-26"},
      {"", "2026-13-01\n", 7, "12-14-26"},
      {"", "2026-12-22\n", 7, "12-14-26"},  // after today
      {"", "1979-12-31\n", 7, "12-14-26"},  // no two-digit year holds it
      {"", "2026-12-01\n\n", 7, "12-14-26"},
      {"", "2026-1-01\n", 7, "12-14-26"},
      {"", "+026-12-01\n", 30, "11-21-26"},
  };
  fs::path dir = Dir("n1");
  for (const auto& c : cases) {
    std::string shown = "[" + c.last_call + "] [" + c.kept.value_or("(none)") + "] " + std::to_string(c.new_days);
    samplebbs::WriteBytes(dir / "DOOR.SYS", DoorSys({{17, c.last_call}}));
    bbs.machine.state.clear();
    if (c.kept) bbs.machine.state["record 1"] = *c.kept;
    StartOptions o;
    o.drop_file = (dir / "DOOR.SYS").string();
    o.new_days = c.new_days;
    ASSERT_EQ(Run(o), 42) << shown;
    EXPECT_EQ(seen->user.LastCallDate, c.expected) << shown;
  }
}

// EXITINFO.BBS beside a host's file is held to the same rule; the start
// with no options takes the record's date as it stands.
TEST_F(NamedDropFileTest, ALastCallAfterTodayInTheRecordIsNone) {
  fs::path dir = Dir("n1");
  samplebbs::WriteBytes(dir / "DOOR.SYS", DoorSys({{17, ""}}));
  samplebbs::UserRecord u;
  u.last_call = "12-25-26";
  u.security = kExitinfoSecurity;
  samplebbs::WriteExitinfo(dir, u);
  StartOptions o;
  o.drop_file = (dir / "DOOR.SYS").string();
  o.new_days = 10;
  ASSERT_EQ(Run(o), 42);
  EXPECT_EQ(seen->user.LastCallDate, "12-11-26");
  EXPECT_EQ(seen->user.SecurityLevel, kExitinfoSecurity);
  EXPECT_EQ(seen->key, "record 1");  // the day of this scan is kept
  // The same record under a start with no options: the date stays 12-25-26, since ReadUserRecord
  // then takes what ReadExitinfo decodes without a check against today.
  samplebbs::WriteBytes(bbs.node() / "DORINFO1.DEF", DorinfoN(1));
  samplebbs::WriteExitinfo(bbs.node(), u);
  ASSERT_EQ(Run(StartOptions{}), 42);
  EXPECT_EQ(seen->user.LastCallDate, "12-25-26");
}

TEST_F(NamedDropFileTest, TheStateKeyIsTheRecordNumberElseTheName) {
  struct Case {
    std::string name;
    std::string text;
    const char* key;
  } cases[] = {
      {"DOOR32.SYS", Door32({{5, "77"}}), "record 77"},
      {"DOOR32.SYS", Door32({{5, "0"}}), "name JANE CALLER"},
      {"DOOR.SYS", DoorSys({{17, ""}, {26, "9"}}), "record 9"},
      {"DOOR.SYS", DoorSys({{17, ""}, {26, ""}}), "name JANE CALLER"},
      {"DORINFO5.DEF", DorinfoN(5), "name JANE CALLER"},
  };
  for (const auto& c : cases) {
    fs::path dir = Dir("n1");
    fs::remove_all(dir);
    dir = Dir("n1");
    samplebbs::WriteBytes(dir / c.name, c.text);
    bbs.machine.state.clear();
    // Kept under the expected key alone, so the date 11-30-26 can be read only if the session
    // looked under that very key.
    bbs.machine.state[c.key] = "2026-11-30\n";
    ASSERT_EQ(Run((dir / c.name).string()), 42) << c.name;
    EXPECT_EQ(seen->key, c.key) << c.name;
    EXPECT_EQ(seen->user.LastCallDate, "11-30-26") << c.name;
  }
}

// For DOOR32.SYS, type 2 with handle 5 gives telnet:5 and type 1 gives fd:5. A handle of 0 or -1
// hands over nothing: a setting already there is kept, and without one the line is stdio. Type 0
// is local and leaves the setting alone, whatever the handle. DOOR.SYS has no handle, so its
// port's setting is not touched.
TEST_F(NamedDropFileTest, TheCallersLineThatTheFileSets) {
  struct Case {
    std::string text;
    std::optional<std::string> before;  // FOSSIL_COM1 already set
    std::string line;                   // FOSSIL_COM1 after
    bool remote;
  } cases[] = {
      {Door32({{1, "2"}, {2, "5"}}), std::nullopt, "telnet:5", true},
      {Door32({{1, "1"}, {2, "5"}}), std::nullopt, "fd:5", true},
      {Door32({{1, "2"}, {2, "-1"}}), std::nullopt, "stdio", true},
      {Door32({{1, "2"}, {2, "0"}}), std::nullopt, "stdio", true},
      {Door32({{1, "1"}, {2, "-1"}}), std::nullopt, "stdio", true},
      // --line or the environment, where the file hands over nothing.
      {Door32({{1, "2"}, {2, "-1"}}), "tcp:127.0.0.1:9", "tcp:127.0.0.1:9", true},
      {Door32({{1, "2"}, {2, "0"}}), "/dev/ttyS3", "/dev/ttyS3", true},
      // A handed-over descriptor wins.
      {Door32({{1, "2"}, {2, "7"}}), "stdio", "telnet:7", true},
      // Local: no line at all.
      {Door32({{1, "0"}, {2, "5"}}), std::nullopt, "(none)", false},
      // A COM port: its FOSSIL_COMn as it is.
      {DoorSys({{1, "COM1:"}}), std::nullopt, "(none)", true},
      {DoorSys({{1, "COM1:"}}), "fd:0", "fd:0", true},
  };
  fs::path dir = Dir("n1");
  int index = 0;
  for (const auto& c : cases) {
    std::string name = c.text.starts_with("COM") ? "DOOR.SYS" : "DOOR32.SYS";
    fs::remove(dir / "DOOR.SYS");
    fs::remove(dir / "DOOR32.SYS");
    samplebbs::WriteBytes(dir / name, c.text);
    // Removed first, as the start itself may have set it in the case before; (none) would then not
    // be seen.
    bbs.machine.env.erase("FOSSIL_COM1");
    if (c.before) bbs.machine.env["FOSSIL_COM1"] = *c.before;
    bbs.machine.fossil_calls.clear();
    ASSERT_EQ(Run((dir / name).string()), 42) << "case " << index << ": " << bbs.machine.screen;
    EXPECT_EQ(Env("FOSSIL_COM1"), c.line) << "case " << index;
    EXPECT_EQ(seen->drop.SessionMode == SessionMode::kRemote, c.remote) << "case " << index;
    // A local session makes no driver call at all, and a remote one must make some.
    EXPECT_EQ(bbs.machine.fossil_calls.empty(), !c.remote) << "case " << index;
    if (c.remote) {
      EXPECT_EQ(seen->drop.baud_rate, name == "DOOR.SYS" ? 38400u : 115200u) << "case " << index;
    }
    ++index;
  }
}

// With --line, the line is its alone: the file's handle is not looked at,
// and a local mark is remote only on a stdio line.
TEST_F(NamedDropFileTest, TheLineThatTheCommandLineGives) {
  struct Case {
    std::string text;
    std::string line;  // --line, also FOSSIL_COM1 as the command line sets it
    bool remote;
  } cases[] = {
      {Door32({{1, "2"}, {2, "5"}}), "fd:3", true},   {Door32({{1, "2"}, {2, "5"}}), "stdio", true},
      {Door32({{1, "2"}, {2, "-3"}}), "fd:3", true},  {Door32({{1, "2"}, {2, "4294967299"}}), "stdio", true},
      {Door32({{1, "0"}, {2, "-1"}}), "stdio", true}, {Door32({{1, "0"}, {2, "-1"}}), "fd:3", false},
      {DoorSys({{1, "COM0:"}}), "stdio", true},       {DoorSys({{1, "COM0:"}}), "tcp:127.0.0.1:23", false},
      {DorinfoN(1, {{4, "COM0"}}), "stdio", true},    {DoorSys({{1, "COM2:"}}), "fd:3", true},
  };
  fs::path dir = Dir("n1");
  int index = 0;
  for (const auto& c : cases) {
    std::string name = c.text.starts_with("COM")   ? "DOOR.SYS"
                       : c.text.starts_with("BBS") ? "DORINFO1.DEF"
                                                   : "DOOR32.SYS";
    fs::remove_all(dir);
    Dir("n1");
    samplebbs::WriteBytes(dir / name, c.text);
    // Set for the four ports, because the drop file decides which one the session uses: COM2 in
    // the last case. The checks below want all four unchanged afterwards.
    for (std::string port : {"1", "2", "3", "4"}) bbs.machine.env["FOSSIL_COM" + port] = c.line;
    bbs.machine.fossil_calls.clear();
    StartOptions o;
    o.drop_file = (dir / name).string();
    o.line = c.line;
    ASSERT_EQ(Run(o), 42) << "case " << index << ": " << bbs.machine.screen;
    EXPECT_EQ(seen->drop.SessionMode == SessionMode::kRemote, c.remote) << "case " << index;
    EXPECT_EQ(bbs.machine.fossil_calls.empty(), !c.remote) << "case " << index;
    for (std::string port : {"1", "2", "3", "4"}) EXPECT_EQ(Env("FOSSIL_COM" + port), c.line) << "case " << index;
    ++index;
  }
  // Without --line, a handle that is no descriptor is no line at all.
  bbs.machine.env.clear();
  bbs.machine.env["DOS_DRIVE_C"] = bbs.root().string();
  samplebbs::WriteBytes(dir / "DOOR32.SYS", Door32({{1, "2"}, {2, "-3"}}));
  fs::remove(dir / "DOOR.SYS");
  EXPECT_EQ(Run((dir / "DOOR32.SYS").string()), 0);
  EXPECT_EQ(bbs.machine.screen, "#ERROR: Fossil driver not found!\r\n");
  EXPECT_EQ(bbs.machine.sysop_log,
            std::vector<std::string>{"testdoor " + dir.string() + "/: #ERROR: Fossil driver not found! (" +
                                     (dir / "DOOR32.SYS").string() + " hands over no descriptor)"});
}

// COM3 is port 2. A speed of 0 is accepted here and means that no speed is set, so the call that
// would set it is missing: two driver calls, where a start with a speed makes three.
TEST_F(NamedDropFileTest, RemoteOnAnotherPortAndSpeed) {
  fs::path dir = Dir("n1");
  samplebbs::WriteBytes(dir / "DOOR.SYS", DoorSys({{1, "COM3:"}, {2, "0"}}));
  ASSERT_EQ(Run((dir / "DOOR.SYS").string()), 42);
  EXPECT_EQ(seen->drop.FossilPort, 2);
  EXPECT_EQ(seen->drop.baud_rate, 0u);
  // A speed of 0 sets none: the driver is only opened.
  ASSERT_EQ(bbs.machine.fossil_calls.size(), 2u);
  EXPECT_EQ(bbs.machine.fossil_calls[0].in.dx, 2);
}

// Shows that a name without a directory still finds the EXITINFO.BBS beside it, which here means
// in the current directory.
TEST_F(NamedDropFileTest, ARelativeNameIsInTheCurrentDirectory) {
  samplebbs::WriteBytes(bbs.node() / "door.sys", DoorSys());
  Exitinfo(bbs.node());
  ASSERT_EQ(Run("door.sys"), 42) << bbs.machine.screen;
  EXPECT_EQ(seen->user.SecurityLevel, kExitinfoSecurity);
}

// The message on the screen is the same text as in the log, where the program and the node
// directory come before it. Only a file that was named and would not open has a second line in the
// log. A search through a directory that finds nothing, or a file with a wrong value, has just the
// message.
TEST_F(NamedDropFileTest, StartUpFailuresAreShownAndLogged) {
  fs::path dir = Dir("n1");
  std::string node = dir.string() + "/";
  struct Case {
    std::string name;  // the file written and named; "" names the directory
    std::string text;
    bool driver;
    std::string given;  // what the command line names
    std::string message;
    std::string failed_open;  // the log's line before the message; "" for none
  } cases[] = {
      {"", "", true, node + "DOOR.SYS", "#ERROR: " + node + "DOOR.SYS not found!",
       "cannot open " + node + "DOOR.SYS: No such file or directory"},
      {"", "", true, node + "door32.sys", "#ERROR: " + node + "door32.sys not found!",
       "cannot open " + node + "door32.sys: No such file or directory"},
      {"", "", true, dir.string(), "#ERROR: No drop file found in " + dir.string() + "!", ""},
      {"DOOR.SYS", DoorSys({{1, "COM7:"}}), true, node + "DOOR.SYS", "#ERROR: Invalid port number! (only 1-4 allowed)",
       ""},
      {"DOOR.SYS", DoorSys({{1, "COM1:"}, {2, "fast"}}), true, node + "DOOR.SYS", "#ERROR: Invalid baud rate!", ""},
      {"DOOR32.SYS", Door32({{1, "7"}}), true, node + "DOOR32.SYS",
       "#ERROR: Invalid connection type! (only 0-2 allowed)", ""},
      {"DOOR32.SYS", Door32({{1, "2"}}), false, node + "DOOR32.SYS", "#ERROR: Fossil driver not found!", ""},
      {"DORINFO2.DEF", DorinfoN(2, {{4, "COM9"}}), true, node + "DORINFO2.DEF",
       "#ERROR: Invalid port number! (only 1-4 allowed)", ""},
  };
  for (const auto& c : cases) {
    // The first cases need a directory that is there but empty, and the later ones just their own
    // file.
    fs::remove_all(dir);
    Dir("n1");
    if (!c.name.empty()) samplebbs::WriteBytes(dir / c.name, c.text);
    bbs.machine.fossil_installed = c.driver;
    bbs.machine.sent.clear();
    StartOptions o;
    o.drop_file = c.given;
    EXPECT_EQ(Run(o), 0) << c.message;
    EXPECT_EQ(bbs.machine.screen, c.message + "\r\n");
    EXPECT_TRUE(bbs.machine.sent.empty()) << c.message;
    // For the sysop: the program, the node directory, the message, after
    // the file that would not open, with the system's reason.
    std::vector<std::string> logged = {"testdoor " + node + ": " + c.message};
    std::vector<platform::LogSeverity> severities = {platform::LogSeverity::kError};
    // The file is tried before the start gives up, so its line stands first, and as a warning; the
    // message that ends the start is an error.
    if (!c.failed_open.empty()) {
      logged.insert(logged.begin(), "testdoor " + node + ": " + c.failed_open);
      severities.insert(severities.begin(), platform::LogSeverity::kWarning);
    }
    EXPECT_EQ(bbs.machine.sysop_log, logged);
    EXPECT_EQ(bbs.machine.sysop_log_severities, severities) << c.message;
    // The password line is never shown or logged.
    EXPECT_EQ(bbs.machine.screen.find("SECRET"), std::string::npos);
  }
}

// Why no line could be had goes to the sysop's log, never to a screen.
TEST_F(NamedDropFileTest, ALineThatCannotBeOpenedIsLoggedWithItsReason) {
  fs::path dir = Dir("n1");
  std::string node = dir.string() + "/";
  samplebbs::WriteBytes(dir / "DOOR.SYS", DoorSys({{1, "COM2:"}}));
  bbs.machine.fossil_installed = false;
  // What the simulated machine gives as the reason when InitDriver asks for it.
  bbs.machine.line_failure = "descriptor 9 is not open";
  for (bool set : {true, false}) {
    if (set) bbs.machine.env["FOSSIL_COM2"] = "fd:9";
    if (!set) bbs.machine.env.erase("FOSSIL_COM2");
    EXPECT_EQ(Run((dir / "DOOR.SYS").string()), 0);
    EXPECT_EQ(bbs.machine.screen, "#ERROR: Fossil driver not found!\r\n");
    std::string setting = set ? " 'fd:9'" : "";
    EXPECT_EQ(bbs.machine.sysop_log,
              std::vector<std::string>{"testdoor " + node + ": #ERROR: Fossil driver not found! (COM2" + setting +
                                       ": descriptor 9 is not open)"});
  }
}

// The first run stops at the missing DORINFO1.DEF, the second gets past it and stops at
// EXITINFO.BBS. Each logs the file that would not open and then its message, the first from
// StartupFailure and the second from ErrorExit. The log shows the names as the code spells them:
// dorinfo1.def in lower case, EXITINFO.BBS in capitals.
TEST_F(NamedDropFileTest, TheUsualStartLogsItsFailuresToo) {
  std::string node = bbs.node().string();
  EXPECT_EQ(Run(StartOptions{}), 0);
  EXPECT_EQ(bbs.machine.sysop_log,
            (std::vector<std::string>{"testdoor " + node + ": cannot open " + node + "/dorinfo1.def: " + kMissing,
                                      "testdoor " + node + ": #ERROR: DorInfo1.Def not found!"}));
  // DorinfoN names COM0, so this run is local and needs no driver to get as far as the user
  // record.
  samplebbs::WriteBytes(bbs.node() / "DORINFO1.DEF", DorinfoN(1, {{10, "1"}}));
  EXPECT_EQ(Run(StartOptions{}), 0);
  EXPECT_EQ(bbs.machine.sysop_log,
            (std::vector<std::string>{"testdoor " + node + ": cannot open " + node + "/EXITINFO.BBS: " + kMissing,
                                      "testdoor " + node + ": #ERROR: exitinfo.bbs not found"}));
}

// Where the node directory's name is no DOS name (long, with blanks, in
// lower case), or relative to the current directory, and whatever the
// lines end with.
TEST_F(NamedDropFileTest, AnyDirectoryNameAndAnyLineEnd) {
  struct Case {
    std::string directory;  // under the current directory (node/)
    std::string end;
  } cases[] = {
      {"Node Directory Of A Long Name", "\r\n"},
      {"nodes/node.1", "\n"},
      {"x", "\r"},
  };
  for (const auto& c : cases) {
    fs::path dir = bbs.node() / c.directory;
    fs::create_directories(dir);
    std::string text = DoorSys({{1, "COM2:"}, {17, "03-14-88"}});
    std::string ended;
    // Writes the text again with the case's line end. `at` is the start of a line; it is moved to
    // the CR that ends the line, and the loop's step of 2 then passes over CR and LF to the next
    // line.
    for (size_t at = 0; at < text.size(); at += 2) {
      size_t cr = text.find("\r\n", at);
      ended += text.substr(at, cr - at) + c.end;
      at = cr;
    }
    samplebbs::WriteBytes(dir / "door.sys", ended);
    // A length of 17 differs from the 23 in DOOR.SYS, so the two runs show whether the record or
    // the file was used.
    Exitinfo(dir, 17);
    for (const std::string& given :
         {dir.string(), c.directory, c.directory + "/door.sys", (dir / "door.sys").string()}) {
      ASSERT_EQ(Run(given), 42) << given << ": " << bbs.machine.screen;
      EXPECT_EQ(seen->user.ScreenLength, 17) << given;  // EXITINFO.BBS beside it
      EXPECT_EQ(seen->drop.FossilPort, 1) << given;
      EXPECT_EQ(seen->drop.baud_rate, 38400u) << given;
    }
    fs::remove(dir / "EXITINFO.BBS");
    ASSERT_EQ(Run(c.directory), 42) << c.directory;
    EXPECT_EQ(seen->user.LastCallDate, "03-14-88") << c.directory;
    EXPECT_EQ(seen->user.ScreenLength, 23) << c.directory;
  }
  // The pair, in such a directory.
  fs::path dir = bbs.node() / "Pair Of A Long Name";
  fs::create_directories(dir);
  samplebbs::WriteBytes(dir / "dorinfo1.def", DorinfoN(1));
  Exitinfo(dir, 17);
  ASSERT_EQ(Run(dir.string()), 42) << bbs.machine.screen;
  EXPECT_EQ(seen->user.SecurityLevel, kExitinfoSecurity);
}

// A named drop file that cannot be read as a file (here a FIFO, which
// nothing writes to) is a start-up failure at once, never a wait.
TEST_F(NamedDropFileTest, ANamedFileThatIsNoFileIsAStartUpFailure) {
  // Opening a FIFO to read normally waits for a writer, so the kind of file has to be found out
  // first. The log has the reason, not a regular file, while the screen shows the same message as
  // for a name that is not there.
  fs::path dir = Dir("n1");
  ASSERT_EQ(mkfifo((dir / "DOOR.SYS").c_str(), 0600), 0);
  std::string given = (dir / "DOOR.SYS").string();
  EXPECT_EQ(Run(given), 0);
  EXPECT_EQ(bbs.machine.screen, "#ERROR: " + given + " not found!\r\n");
  std::string node = dir.string() + "/";
  EXPECT_EQ(bbs.machine.sysop_log,
            (std::vector<std::string>{"testdoor " + node + ": cannot open " + given + ": not a regular file",
                                      "testdoor " + node + ": #ERROR: " + given + " not found!"}));
}

// A line longer than a line can hold is cut, and the lines after it keep
// their numbers.
TEST_F(NamedDropFileTest, AnOverlongLineDoesNotShiftTheNext) {
  fs::path dir = Dir("n1");
  samplebbs::WriteBytes(dir / "DOOR32.SYS", Door32({{4, std::string(1000, 'h')}, {6, std::string(300, 'n')}}));
  ASSERT_EQ(Run((dir / "DOOR32.SYS").string()), 42) << bbs.machine.screen;
  EXPECT_EQ(seen->user.SecurityLevel, 32);
  EXPECT_EQ(seen->key, "record 1");
  samplebbs::WriteBytes(dir / "DOOR.SYS", DoorSys({{12, std::string(600, 's')}, {1, "COM2:"}}));
  ASSERT_EQ(Run((dir / "DOOR.SYS").string()), 42) << bbs.machine.screen;
  EXPECT_EQ(seen->user.SecurityLevel, 20);
  EXPECT_EQ(seen->user.LastCallDate, "03-14-88");
  EXPECT_EQ(seen->drop.FossilPort, 1);
}

}  // namespace
}  // namespace door
