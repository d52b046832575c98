#include "door/dropfiles.h"

#include <gtest/gtest.h>

#include "door/console.h"
#include "tests/sim_session.h"

namespace door {
namespace {

using testing_support::MemoryBbs;

struct DropFileTest : ::testing::Test {
  int Start() {
    return bbs.Run(Program::kTolvex, [](Session& s) {
      ReadDropFile(s);
      ReadUserRecord(s);
      throw SessionEnd{42};
    });
  }
  void Dorinfo(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    bbs.WriteBytes(bbs.node() / "DORINFO1.DEF", text);
  }
  std::vector<std::string> Lines(const std::string& port, const std::string& speed, const std::string& ansi) {
    return {"BBS", "SYS", "OP", port, speed, "0", "JOHN", "DOE", "TOWN", ansi, "10", "60"};
  }
  MemoryBbs bbs;
};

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
    bbs.machine.screen.clear();
    bbs.machine.fossil_installed = c.driver;
    bbs.machine.local_clears = 0;
    bbs.machine.sent.clear();
    Dorinfo(c.lines);
    bbs.WriteExitinfo(bbs.node(), {});
    EXPECT_EQ(Start(), 0) << c.message;
    EXPECT_EQ(bbs.machine.screen, std::string(c.message) + "\r\n");
    EXPECT_EQ(bbs.machine.local_clears, 1);
    EXPECT_TRUE(bbs.machine.sent.empty());
  }
}

TEST_F(DropFileTest, MissingDorinfo) {
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(bbs.machine.screen, "#ERROR: DorInfo1.Def not found!\r\n");
  EXPECT_TRUE(bbs.machine.fossil_calls.empty());
}

TEST_F(DropFileTest, LocalSessionIgnoresTheSpeedAndTheDriver) {
  Dorinfo({"a", "b", "c", "COM0"});
  bbs.WriteExitinfo(bbs.node(), {});
  bbs.machine.fossil_installed = false;
  EXPECT_EQ(Start(), 42);
  EXPECT_TRUE(bbs.machine.fossil_calls.empty());
}

TEST_F(DropFileTest, RemoteSessionSetsPortSpeedAndAnsi) {
  Dorinfo(Lines("COM2", "19200 BAUD,N,8,1", "1"));
  samplebbs::UserRecord u;
  u.last_call = "12-31-99";
  u.security = 300;
  u.screen_length = 25;
  u.flags = {1, 2, 3, 4};
  bbs.WriteExitinfo(bbs.node(), u);
  Session* seen = nullptr;
  Session copy(bbs.machine, Program::kTolvex);
  int rc = bbs.Run(Program::kTolvex, [&](Session& s) {
    ReadDropFile(s);
    ReadUserRecord(s);
    seen = &s;
    copy.Drop = s.Drop;
    copy.User = s.User;
  });
  EXPECT_EQ(rc, 0);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(copy.Drop.SessionMode, SessionMode::kRemote);
  EXPECT_EQ(copy.Drop.FossilPort, 1);
  EXPECT_EQ(copy.Drop.BaudRate, 19200);
  EXPECT_TRUE(copy.Drop.Ansi);
  EXPECT_EQ(copy.User.SecurityLevel, 300);
  EXPECT_EQ(copy.User.ScreenLength, 25);
  EXPECT_EQ(copy.User.UserFlags, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(LastCallKey(copy), 19991231);
  // init, flow control, then the line byte of 19200.
  auto& calls = bbs.machine.fossil_calls;
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].in.ax, 0x0003);
  EXPECT_EQ(calls[2].in.dx, 1);
}

TEST_F(DropFileTest, AnsiOnlyForExactlyOne) {
  for (const char* graphics : {"0", "2", "1 ", ""}) {
    Dorinfo(Lines("COM0", "", graphics));
    bbs.WriteExitinfo(bbs.node(), {});
    bool ansi = true;
    bbs.Run(Program::kTolvex, [&](Session& s) {
      ReadDropFile(s);
      ansi = s.Drop.Ansi;
    });
    EXPECT_FALSE(ansi) << "[" << graphics << "]";
  }
}

// A host on Linux may end the lines with LF alone: they read as with CR LF
// (or CR).
TEST_F(DropFileTest, LfEndsReadAsCrLf) {
  for (const char* end : {"\r\n", "\n", "\r"}) {
    std::string text;
    for (const auto& l : Lines("COM2", "19200 BAUD,N,8,1", "1")) text += l + end;
    bbs.WriteBytes(bbs.node() / "DORINFO1.DEF", text);
    DropInfo got;
    int code = bbs.Run(Program::kTolvex, [&](Session& s) {
      ReadDropFile(s);
      got = s.Drop;
      throw SessionEnd{42};
    });
    EXPECT_EQ(code, 42) << bbs.machine.screen;
    EXPECT_EQ(got.SessionMode, SessionMode::kRemote);
    EXPECT_EQ(got.FossilPort, 1);
    EXPECT_EQ(got.BaudRate, 19200);
    EXPECT_TRUE(got.Ansi);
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

TEST_F(DropFileTest, MissingExitinfoIsAnErrorExitInTheSessionsMode) {
  Dorinfo(Lines("COM1", "2400", "0"));
  EXPECT_EQ(Start(), 0);
  EXPECT_NE(bbs.machine.screen.find("#ERROR: exitinfo.bbs not found\r\n"), std::string::npos);
  std::string banner = BannerText(Program::kTolvex).str();
  EXPECT_EQ(bbs.machine.sent, "\x1b[2J\x1b[H\x1b[2J\x1b[H" + banner + "\r\n");
}

TEST(LastCallKeyTest, WholeYearsWithTheWindow) {
  struct Case {
    std::string date;
    int32_t key;
  } cases[] = {{"12-31-99", 19991231}, {"01-05-00", 20000105}, {"03-05-94", 19940305},
               {"06-01-79", 20790601}, {"06-01-80", 19800601}, {"", 0},
               {"ab-cd-ef", 0},        {"1-5-00", 0},          {"12-31-9", 0},
               {" 1-05-94", 0},        {"+1-05-94", 0},        {"00-00-00", 20000000},
               {"02-30-94", 19940230}};
  platform::SimMachine m;
  for (const auto& c : cases) {
    Session s(m, Program::kKimbra);
    s.User.LastCallDate = c.date;
    EXPECT_EQ(LastCallKey(s), c.key) << c.date;
  }
}

TEST(LastCallKeyTest, ReadsADateOnlyFromSixDigits) {
  struct Case {
    std::string text;
    std::optional<CallDate> date;
  } cases[] = {
      {"01-05-94", CallDate{1994, 1, 5, true}}, {"02-29-00", CallDate{2000, 2, 29, true}},
      {"02-29-94", CallDate{1994, 2, 29, false}}, {"00-00-00", CallDate{2000, 0, 0, false}},
      {"12-32-79", CallDate{2079, 12, 32, false}}, {" 1-05-94", std::nullopt},
      {"01-05- 4", std::nullopt}, {"+1-05-94", std::nullopt},
      {"0x-05-94", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<CallDate> got = ReadLastCall(c.text);
    ASSERT_EQ(got.has_value(), c.date.has_value()) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->year, c.date->year) << c.text;
    EXPECT_EQ(got->month, c.date->month) << c.text;
    EXPECT_EQ(got->day, c.date->day) << c.text;
    EXPECT_EQ(got->real, c.date->real) << c.text;
  }
}

TEST(UserRecordTest, DamagedLengthByteReadsAsEight) {
  std::array<uint8_t, kUserRecordSize> r{};
  r[351] = 200;
  const char text[] = "12-31-99XYZ";
  for (size_t i = 0; i < 11; ++i) r[352 + i] = static_cast<uint8_t>(text[i]);
  EXPECT_EQ(DecodeUserRecord(r).LastCallDate, "12-31-99");
}

TEST(HostDirectoryTest, AlwaysEndsWithABackslash) {
  platform::SimMachine m;
  Session s(m, Program::kTolvex);
  FindHostDirectory(s);
  EXPECT_EQ(s.HostDirectory, "\\");
  m.env["RA"] = "C:\\BBS";
  FindHostDirectory(s);
  EXPECT_EQ(s.HostDirectory, "C:\\BBS\\");
  m.env["RA"] = "C:\\BBS\\";
  FindHostDirectory(s);
  EXPECT_EQ(s.HostDirectory, "C:\\BBS\\");
}

}  // namespace
}  // namespace door
