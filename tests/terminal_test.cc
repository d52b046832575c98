// The doors in a real terminal: tmux, 25 rows of 80 columns (or wider for
// the local screen's 80 columns), local mode with ANSI, or a caller on the
// terminal.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "tests/file_support.h"
#include "tests/loopback.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/tmux_window.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using namespace std::chrono_literals;

using testing_support::Tmux;

// A node for a local session with ANSI and 24 lines a page.
fs::path WriteLocalAnsiNode(const fs::path& root) {
  fs::path node = root / "node";
  samplebbs::WriteDorinfo(node, {});
  samplebbs::UserRecord u;
  u.screen_length = 24;
  samplebbs::WriteExitinfo(node, u);
  return node;
}

// Waits until the shell around the door has written the file.
void WaitForContent(const fs::path& p) {
  for (int i = 0; i < 200 && ReadFile(p).empty(); ++i) std::this_thread::sleep_for(25ms);
}

bool HaveTmux() { return testing_support::HaveProgram("tmux"); }

TEST(Terminal, BackscrollPageOnTheLocalScreen) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  testing_support::TempDir dir;
  fs::path node = WriteLocalAnsiNode(dir.path());
  std::vector<std::string> lines;
  for (int i = 1; i <= 100; ++i) {
    char line[32];
    snprintf(line, sizeof line, "L%03d.ZIP     entry %d", i, i);
    lines.push_back(line);
  }
  samplebbs::WriteFilesBbs(dir.path() / "area", lines);
  fs::path script = dir.path() / "run.sh";
  samplebbs::WriteBytes(script, "#!/bin/sh\ncd " + node.string() + "\nstty -g > ../before\n" KIMBRA_PATH " " +
                                    (dir.path() / "area").string() +
                                    "\necho $? > ../rc\nstty -g > ../after\nsleep 60\n");
  fs::permissions(script, fs::perms::owner_all);
  Tmux tmux(script.string());
  for (int page = 0; page < 4; ++page) {
    std::string last = "L0" + std::to_string(23 * (page + 1)) + ".ZIP";
    ASSERT_TRUE(tmux.WaitFor(last)) << page;  // NOLINT
    ASSERT_TRUE(tmux.WaitFor(">ackscroll :"));
    tmux.Keys(page < 3 ? "C" : "B");
    if (page < 3) {
      ASSERT_TRUE(tmux.WaitFor("L0" + std::to_string(23 * (page + 1) + 1) + ".ZIP"));
    }
  }
  ASSERT_TRUE(tmux.WaitFor("L057.ZIP"));
  ASSERT_TRUE(tmux.WaitFor(">ackscroll :"));
  std::vector<std::string> rows = tmux.Screen();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0].find_first_not_of(' '), std::string::npos) << rows[0];
  for (int r = 1; r <= 23; ++r) {
    char want[16];
    snprintf(want, sizeof want, "L%03d.ZIP", 56 + r);
    EXPECT_EQ(rows[static_cast<size_t>(r)].substr(0, 8), want) << "row " << r + 1;
  }
  EXPECT_NE(rows[24].find("<C>ontinue (default)   <S>top   <B>ackscroll :"), std::string::npos) << rows[24];
  tmux.Keys("S");
  ASSERT_TRUE(tmux.WaitFor(" - file area lister"));
  WaitForContent(dir.path() / "after");
  EXPECT_EQ(ReadFile(dir.path() / "rc"), "0\n");
  EXPECT_EQ(ReadFile(dir.path() / "before"), ReadFile(dir.path() / "after"));
  EXPECT_FALSE(fs::exists(node / "kimbra.$$$"));
}

TEST(Terminal, BoxDrawingGlyphsAndRestoreAfterSigterm) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  testing_support::TempDir dir;
  fs::path node = WriteLocalAnsiNode(dir.path());
  // A banner of code page 437 box drawing, as sysops drew them.
  samplebbs::WriteFilesBbs(dir.path() / "area", {" \xc9\xcd\xcd\xcd\xbb", " \xba Box \xba", " \xc8\xcd\xcd\xcd\xbc"});
  fs::path script = dir.path() / "run.sh";
  samplebbs::WriteBytes(script, "#!/bin/sh\ncd " + node.string() + "\nstty -g > ../before\nexport LC_ALL=C.UTF-8\n" +
                                    "sh -c 'echo $$ > ../pid; exec " KIMBRA_PATH " " + (dir.path() / "area").string() +
                                    "'\necho $? > ../rc\nstty -g > ../after\nsleep 60\n");
  fs::permissions(script, fs::perms::owner_all);
  Tmux tmux(script.string());
  ASSERT_TRUE(tmux.WaitFor("Press [ANY] key"));
  std::vector<std::string> rows = tmux.Screen();
  std::string all;
  for (const auto& r : rows) all += r + "\n";
  EXPECT_NE(all.find("╔═══╗"), std::string::npos) << all;
  EXPECT_NE(all.find("║ Box ║"), std::string::npos) << all;
  EXPECT_NE(all.find("╚═══╝"), std::string::npos) << all;
  std::string pid = ReadFile(dir.path() / "pid");
  ASSERT_FALSE(pid.empty());
  kill(std::stoi(pid), SIGTERM);
  WaitForContent(dir.path() / "after");
  EXPECT_EQ(ReadFile(dir.path() / "rc"), "1\n");
  EXPECT_EQ(ReadFile(dir.path() / "before"), ReadFile(dir.path() / "after"));
  EXPECT_TRUE(tmux.WaitFor("*** NO CARRIER DETECTED ***"));
  // A lost carrier leaves the log.
  EXPECT_TRUE(fs::exists(node / "kimbra.$$$"));
}

// Rows as capture-pane gives them, without the blanks at their ends.
std::vector<std::string> Trimmed(std::vector<std::string> rows) {
  for (auto& r : rows) r.erase(r.find_last_not_of(' ') + 1);
  return rows;
}

fs::path WriteScript(const fs::path& dir, const std::string& body) {
  fs::path script = dir / "run.sh";
  samplebbs::WriteBytes(script, "#!/bin/sh\n" + body + "sleep 60\n");
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

// A FILES.BBS whose last line of the first page asks the terminal all it
// answers (device attributes, status and cursor reports, the version): the
// terminal at the local screen is asked nothing, so no answer reaches the
// lister as keys, and its page prompt waits for a key of the operator's.
TEST(Terminal, FileTextAsksTheTerminalNothing) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  testing_support::TempDir dir;
  fs::path node = WriteLocalAnsiNode(dir.path());
  std::vector<std::string> lines;
  for (int i = 1; i <= 30; ++i) {
    char line[32];
    snprintf(line, sizeof line, "L%03d.ZIP     entry %d", i, i);
    lines.push_back(line);
  }
  lines[22] += "\x1b[c\x1b[>c\x1b[=c\x1b[5n\x1b[6n\x1b[?6n\x1b[>q\x1b]11;?\x07\x1bP$qm\x1b\\\x05 asked";
  samplebbs::WriteFilesBbs(dir.path() / "area", lines);
  fs::path script = WriteScript(dir.path(), "cd " + node.string() + "\n" KIMBRA_PATH " " +
                                                (dir.path() / "area").string() + "\necho $? > ../rc\n");
  Tmux tmux(script.string());
  ASSERT_TRUE(tmux.WaitFor("entry 23 asked"));
  ASSERT_TRUE(tmux.WaitFor(">ackscroll :"));
  EXPECT_FALSE(tmux.WaitFor("L024.ZIP", 2s)) << "an answer of the terminal went on past the prompt";
  tmux.Keys("C");
  ASSERT_TRUE(tmux.WaitFor("L024.ZIP"));
  ASSERT_TRUE(tmux.WaitFor("Press [ANY] key"));
  tmux.Keys("x");
  WaitForContent(dir.path() / "rc");
  EXPECT_EQ(ReadFile(dir.path() / "rc"), "0\n");
}

// The caller's terminal is the tmux window (the caller's line is standard
// input and output), with the cursor down the screen when the door starts:
// each clear puts what follows at the top, on a terminal that does not home
// on a clear by itself.
TEST(Terminal, TheCallersClearScreenHomesTheCursor) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* program;
    const char* args;
    const char* first;   // at the top after the first clear
    const char* answer;  // typed when it shows
    const char* next;    // at the top after the next clear
  };
  const Case cases[] = {
      {TOLVEX_PATH, "", "Scan how many days back?", "\r", "Area: 1   General Uploads"},
      {KIMBRA_PATH, " 'C:\\FILES\\UPLOADS'", "Recent uploads - thank you", "", ""},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    samplebbs::Installation inst = samplebbs::BuildFriendlySample(dir.path(), time(nullptr));
    samplebbs::DropFile drop;
    drop.port = "COM1";
    samplebbs::WriteDorinfo(inst.node, drop);
    fs::path script =
        WriteScript(dir.path(), "cd " + inst.node.string() + "\nprintf 'one\\ntwo\\nthree\\nfour\\nfive\\n'\n" +
                                    "DOS_DRIVE_C=" + inst.root.string() + " RA='C:\\BBS' FOSSIL_COM1=stdio " +
                                    "DOOR_LOCAL_SCREEN=/dev/null " + c.program + c.args + "\n");
    Tmux tmux(script.string());
    ASSERT_TRUE(tmux.WaitFor(c.first)) << c.program;
    std::vector<std::string> rows = tmux.Screen();
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(rows[0].find(c.first), std::string::npos) << c.program << ": " << rows[0];
    if (*c.answer == '\0') continue;
    tmux.Keys(c.answer);
    ASSERT_TRUE(tmux.WaitFor(c.next)) << c.program;
    rows = tmux.Screen();
    EXPECT_NE(rows[0].find(c.next), std::string::npos) << c.program << ": " << rows[0];
  }
}

// A wider window shows the lister's page as an 80-column one does: rows of
// exactly 80 columns, which have no line end, break where such a screen
// wraps them.
TEST(Terminal, TheLocalScreenIsEightyColumnsInAWiderWindow) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  testing_support::TempDir dir;
  samplebbs::Installation inst = samplebbs::BuildFriendlySample(dir.path(), time(nullptr));
  fs::path script = WriteScript(dir.path(), "cd " + inst.node.string() + "\nexport LC_ALL=C.UTF-8\n" +
                                                "DOS_DRIVE_C=" + inst.root.string() + " RA='C:\\BBS' " +
                                                KIMBRA_PATH " 'C:\\FILES\\UPLOADS'\n");
  Tmux narrow(script.string(), 80);
  Tmux wide(script.string(), 132);
  ASSERT_TRUE(narrow.WaitFor("Press [ANY] key"));
  ASSERT_TRUE(wide.WaitFor("Press [ANY] key"));
  std::vector<std::string> want = Trimmed(narrow.Screen());
  std::vector<std::string> got = Trimmed(wide.Screen());
  ASSERT_EQ(got.size(), want.size());
  // The page has wrapped descriptions, or the comparison would prove little.
  std::string all;
  for (const auto& r : want) all += r + "\n";
  ASSERT_NE(all.find("DEMO.ZIP"), std::string::npos) << all;
  for (size_t r = 0; r < want.size(); ++r) EXPECT_EQ(got[r], want[r]) << "row " << r + 1;
}

// A caller with a telnet client in an 80x25 window, as today's callers
// have: the host has negotiated character mode and hands the door the
// connection (telnet:N). Each clear puts what follows on row 1 although the
// client's own lines stand above, and the Backspace key (DEL) edits the
// answer.
TEST(Terminal, ATelnetCallersScreenAndBackspace) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  if (system("command -v telnet >/dev/null 2>&1") != 0) GTEST_SKIP() << "no telnet client";
  testing_support::Loopback host;
  ASSERT_NE(host.port(), 0);
  int listener = host.fd();
  testing_support::TempDir dir;
  samplebbs::Installation inst = samplebbs::BuildFriendlySample(dir.path(), time(nullptr));
  samplebbs::DropFile drop;
  drop.port = "COM1";
  samplebbs::WriteDorinfo(inst.node, drop);
  fs::path script = WriteScript(dir.path(), "telnet 127.0.0.1 " + std::to_string(host.port()) + "\n");
  Tmux tmux(script.string());
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1) << "the telnet client did not connect";
  int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  host.Close();
  ASSERT_GE(caller, 0);
  // The host's negotiation: the far end echoes and needs no go-ahead.
  const char will[] = {'\xff', '\xfb', '\x01', '\xff', '\xfb', '\x03'};
  ASSERT_EQ(write(caller, will, sizeof will), static_cast<ssize_t>(sizeof will));
  testing_support::ProgramOptions o = testing_support::DoorOptions(TOLVEX_PATH, inst.root, inst.node);
  o.door_fd = caller;
  o.fossil_setting = "telnet:3";
  testing_support::RunningProgram door(o);
  ASSERT_TRUE(tmux.WaitFor("Scan how many days back?"));
  std::vector<std::string> rows = tmux.Screen();
  ASSERT_FALSE(rows.empty());
  EXPECT_NE(rows[0].find("Scan how many days back?"), std::string::npos) << rows[0];
  tmux.Keys("12");
  ASSERT_TRUE(tmux.WaitFor("days): 12"));
  tmux.Key("BSpace");
  tmux.Keys("5");
  ASSERT_TRUE(tmux.WaitFor("days): 15")) << "Backspace did not edit the answer";
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitFor("Area: 1"));
  rows = tmux.Screen();
  EXPECT_NE(rows[0].find("Area: 1"), std::string::npos) << rows[0];
}

}  // namespace
