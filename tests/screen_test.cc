// The local screen with the real programs: clears that home the cursor on
// both sides, once; and the rows of an 80-column screen on a terminal of
// any width, while a redirected output gets the bytes as the caller does.
#include <sys/ioctl.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/text_support.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Occurrences;
using testing_support::ProgramOptions;
using testing_support::RunningProgram;

constexpr char kClear[] = "\x1b[2J";
constexpr char kClearAndHome[] = "\x1b[2J\x1b[H";
constexpr char kHomeTwice[] = "\x1b[H\x1b[H";
constexpr char kEndPrompt[] = "Press [ANY] key";

// DEMO.ZIP's wrapped description in the friendly sample: its first row is
// 80 columns with no line end, and the continuation's 32 blanks follow.
constexpr char kContinuation[] = "                                sample files";
const std::string kBrokenRow = std::string("\r\n") + kContinuation;

struct Site {
  testing_support::TempDir dir;
  samplebbs::Installation inst = samplebbs::BuildFriendlySample(dir.path(), time(nullptr));

  ProgramOptions Options(const char* program, bool remote) {
    samplebbs::DropFile drop;
    if (remote) drop.port = "COM1";
    samplebbs::WriteDorinfo(inst.node, drop);
    std::vector<std::string> args;
    if (std::string(program) == KIMBRA_PATH) args = {"C:\\FILES\\UPLOADS"};
    ProgramOptions o = testing_support::DoorOptions(program, inst.root, inst.node, args);
    o.remote_socket = remote;
    return o;
  }
};

// Every clear homes the cursor, for the caller and on the local terminal,
// and the local terminal never gets the home twice.
TEST(Screen, EveryClearHomesTheCursorOnce) {
  struct Case {
    const char* what;
    const char* program;
    bool remote;
    bool no_dorinfo;  // the screen driver's own clear at a start-up failure
    size_t clears;
  };
  const Case cases[] = {
      {"tolvex, a caller", TOLVEX_PATH, true, false, 3},  // start, after the window, the exit
      {"tolvex, local", TOLVEX_PATH, false, false, 3},
      {"kimbra, a caller", KIMBRA_PATH, true, false, 2},  // start, the exit
      {"kimbra, local", KIMBRA_PATH, false, false, 2},
      {"no drop file", TOLVEX_PATH, false, true, 1},
  };
  for (const Case& c : cases) {
    Site site;
    ProgramOptions o = site.Options(c.program, c.remote);
    if (c.no_dorinfo) fs::remove(site.inst.node / "DORINFO1.DEF");
    o.local_pty = true;
    o.local_columns = 80;
    RunningProgram p(o);
    if (!c.no_dorinfo) {
      p.Converse(c.remote);
    }
    ASSERT_TRUE(p.Wait(20s).has_value()) << c.what;
    const std::string& local = p.local_output();
    EXPECT_EQ(Occurrences(local, kClear), c.clears) << c.what;
    EXPECT_EQ(Occurrences(local, kClearAndHome), c.clears) << c.what;
    EXPECT_EQ(Occurrences(local, kHomeTwice), 0u) << c.what;
    if (c.remote) {
      EXPECT_EQ(Occurrences(p.remote_output(), kClear), c.clears) << c.what;
      EXPECT_EQ(Occurrences(p.remote_output(), kClearAndHome), c.clears) << c.what;
    }
  }
}

// A terminal wider than 80 columns gets a line end where an 80-column one
// wraps; an 80-column terminal and a redirected output get the row as the
// caller does.
TEST(Screen, RowsOfEightyColumnsOnAnyTerminal) {
  struct Case {
    const char* what;
    int columns;  // 0: the output is a pipe
    bool broken;  // the row ends with CR LF
  };
  const Case cases[] = {
      {"132 columns", 132, true},
      {"80 columns", 80, false},
      {"a pipe", 0, false},
  };
  for (const Case& c : cases) {
    Site site;
    ProgramOptions o = site.Options(KIMBRA_PATH, false);
    o.local_pty = c.columns > 0;
    o.local_columns = c.columns;
    RunningProgram p(o);
    ASSERT_TRUE(p.WaitForLocal(kEndPrompt)) << c.what;
    const std::string& out = p.local_output();
    EXPECT_NE(out.find(kContinuation), std::string::npos) << c.what << "\n" << out;
    EXPECT_EQ(out.find(kBrokenRow) != std::string::npos, c.broken) << c.what << "\n" << out;
    p.SendLocal("x");
    if (c.columns == 0) p.CloseLocal();
    EXPECT_EQ(p.Wait(20s), 0) << c.what;
  }
}

// The window is made wider while the door runs: what is written after that
// breaks as an 80-column screen does.
TEST(Screen, AWindowMadeWiderTakesEffectOnTheNextOutput) {
  Site site;
  // Pages of entries whose descriptions wrap: rows of exactly 80 columns.
  std::vector<std::string> lines;
  std::vector<samplebbs::AreaFile> files;
  for (int i = 0; i < 30; ++i) {
    std::string name = "F" + std::to_string(i) + ".ZIP";
    std::string padded = name + std::string(13 - name.size(), ' ');
    lines.push_back(padded + "A description long enough to wrap onto a second row of the screen, number " +
                    std::to_string(i));
  }
  samplebbs::WriteFilesBbs(site.inst.files / "long", lines);
  ProgramOptions o = site.Options(KIMBRA_PATH, false);
  o.args = {"C:\\FILES\\LONG"};
  o.local_pty = true;
  o.local_columns = 80;
  RunningProgram p(o);
  ASSERT_TRUE(p.WaitForLocal(">ackscroll :"));
  size_t first_page = p.local_output().size();
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 132;
  ASSERT_EQ(ioctl(p.local_pty_master(), TIOCSWINSZ, &size), 0);
  ASSERT_TRUE(p.AnswerUntil(">ackscroll :", "C", kEndPrompt, false));
  std::string before = p.local_output().substr(0, first_page);
  std::string after = p.local_output().substr(first_page);
  const std::string continuation = std::string(32, ' ') + "second row";
  const std::string broken = "\r\n" + continuation;
  EXPECT_NE(before.find(continuation), std::string::npos) << before;
  EXPECT_EQ(before.find(broken), std::string::npos) << before;
  // From the first row after the prompt on.
  EXPECT_NE(after.find(broken), std::string::npos) << after;
  EXPECT_EQ(after.find(continuation), after.find(broken) + 2) << after;
  p.SendLocal("x");
  EXPECT_EQ(p.Wait(20s), 0);
}

}  // namespace
