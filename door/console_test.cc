#include "door/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "door/fossil.h"
#include "door/run.h"
#include "platform/posix/posix_file_system.h"
#include "platform/run_time_error.h"
#include "platform/sim/sim_machine.h"
#include "tests/str255_printing.h"
#include "tests/test_program.h"

namespace door {
namespace {

struct ConsoleTest : ::testing::Test {
  ConsoleTest() : machine(host, "/"), s(machine, program) {
    s.desqview_present = true;
    s.cleanup = &program;
  }
  void Remote(bool ansi = false) {
    s.drop.SessionMode = SessionMode::kRemote;
    s.drop.ansi = ansi;
  }
  void Local() { s.drop.SessionMode = SessionMode::kLocal; }
  int ExitCode(const std::function<void()>& f) {
    try {
      f();
    } catch (const SessionEnd& e) {
      return e.exit_code;
    }
    ADD_FAILURE() << "the exit returned";
    return -1;
  }
  platform::PosixFileSystem host;
  platform::SimMachine machine;
  testing_support::TestProgram program;
  Session s;
};

TEST(InputFilterTable, PassesWhatTheTableSays) {
  constexpr int kItself = -1;
  // Every character from `first` to `last` becomes `key` (or stays itself);
  // the rows run through all 256 in order.
  struct Row {
    int first, last, key;
  } rows[] = {
      {0x00, 0x07, ' '},      // control characters
      {0x08, 0x08, kItself},  // backspace
      {0x09, 0x09, ' '},      // tab
      {0x0A, 0x0A, kItself},  // line feed
      {0x0B, 0x0B, ' '},      // vertical tab
      {0x0C, 0x0D, kItself},  // form feed, carriage return
      {0x0E, 0x1F, ' '},      // control characters, escape among them
      {0x20, 0x3F, kItself},  // blank, digits, punctuation
      {0x40, 0x40, ' '},      // '@'
      {0x41, 0x7E, kItself},  // letters and the rest of ASCII
      {0x7F, 0xFD, ' '},      // DEL and the upper half but two
      {0xFE, 0xFF, kItself},  // the last two
  };
  int c = 0;
  for (const Row& row : rows) {
    ASSERT_EQ(row.first, c) << "the rows leave a gap";
    for (; c <= row.last; ++c) {
      EXPECT_EQ(InputFilter(static_cast<uint8_t>(c)), row.key == kItself ? c : row.key) << c;
    }
  }
  EXPECT_EQ(c, 256) << "the rows end short";
}

TEST_F(ConsoleTest, LocalModeNeverTouchesThePort) {
  Local();
  Print(s, "hello");
  PrintLine(s, "");
  machine.TypeLocal("k");
  EXPECT_EQ(WaitKey(s), 'k');
  EXPECT_TRUE(machine.fossil_calls.empty());
  EXPECT_EQ(machine.screen, "hello\r\n");
}

TEST_F(ConsoleTest, PrintLineCutsToTheLimit) {
  Remote();
  PrintLine(s, std::string(254, 'a'));
  FlushOutput(s);
  EXPECT_EQ(machine.sent, std::string(254, 'a') + "\r");
  machine.sent.clear();
  PrintLine(s, std::string(255, 'b'));
  FlushOutput(s);
  EXPECT_EQ(machine.sent, std::string(255, 'b'));
}

TEST_F(ConsoleTest, ATextLongerThanTheGatheringRoomKeepsItsPlace) {
  Remote();
  std::string big;
  for (int i = 0; i < 3 * static_cast<int>(kOutputBlock); ++i) big += static_cast<char>('a' + i % 26);
  Print(s, "before ");
  Print(s, big);
  Print(s, " after");
  FlushOutput(s);
  EXPECT_EQ(machine.sent, "before " + big + " after");
  EXPECT_EQ(machine.screen, machine.sent);
}

// A text built in place goes on as Print's would: at once locally, to the
// port once a block is gathered, and what was gathered goes first when
// the room asked for is not there.
TEST_F(ConsoleTest, TextBuiltInPlaceGoesOnAsPrintedText) {
  auto build = [&](std::string_view text, size_t most) {
    OutputBuffer& out = PrintRoom(s, most);
    size_t start = out.size();
    out.Append(text);
    PrintBuilt(s, start);
  };
  Local();
  build("row\r\n", 6);
  EXPECT_EQ(machine.screen, "row\r\n");
  machine.screen.clear();

  Remote();
  Print(s, "a");
  build("bc", 2);
  EXPECT_EQ(machine.sent, "");
  std::string block(kOutputBlock - 3, 'x');
  build(block, block.size());
  EXPECT_EQ(machine.sent, "abc" + block);
  Print(s, "d");
  size_t room = s.pending_output.room_left();
  build("e", room + 1);
  EXPECT_EQ(machine.sent, "abc" + block + "d");
  FlushOutput(s);
  EXPECT_EQ(machine.sent, "abc" + block + "de");
  EXPECT_EQ(machine.screen, machine.sent);
}

TEST_F(ConsoleTest, CarrierDropInThePrintEndsTheRun) {
  Remote();
  machine.carrier_drop_after_sent = 3;
  EXPECT_EQ(ExitCode([&] {
              Print(s, "abcdef");
              FlushOutput(s);  // as every wait does
            }),
            1);
  EXPECT_EQ(machine.sent, "abc");
  EXPECT_EQ(machine.screen, "abc*** NO CARRIER DETECTED ***");
  EXPECT_EQ(machine.delays, std::vector<unsigned>{500});
  EXPECT_EQ(machine.fossil_calls.back().in.ah(), 0x05);
  EXPECT_EQ(program.log, "carrier;");  // neither the stop's nor the error's
}

TEST_F(ConsoleTest, ClearScreenGoesToTheCallerWithoutAnsi) {
  Remote(false);
  ClearScreen(s);
  FlushOutput(s);
  EXPECT_EQ(machine.sent, "\x1b[2J\x1b[H");
}

TEST_F(ConsoleTest, WaitKeyTakesTheLocalKeyFirstAndFilters) {
  Remote();
  machine.TypeLocal("a", 50);
  machine.TypeRemote("b", 50);
  EXPECT_EQ(WaitKey(s), 'a');
  EXPECT_EQ(WaitKey(s), 'b');
  machine.TypeRemote("@\x7f\x85\xfe");
  EXPECT_EQ(WaitKey(s), ' ');
  EXPECT_EQ(WaitKey(s), ' ');
  EXPECT_EQ(WaitKey(s), ' ');
  EXPECT_EQ(WaitKey(s), 0xFE);
  // A local function key: a space from the zero, then its scan code.
  machine.TypeLocal(std::string("\0\x3b", 2));
  EXPECT_EQ(WaitKey(s), ' ');
  EXPECT_EQ(WaitKey(s), ';');
}

TEST_F(ConsoleTest, WaitKeyEndsOnCarrierLoss) {
  Remote();
  machine.carrier_drop_at_ms = 2000;
  EXPECT_EQ(ExitCode([&] { WaitKey(s); }), 1);
  EXPECT_GE(machine.now_ms, 2000u);
  EXPECT_EQ(machine.screen, "*** NO CARRIER DETECTED ***");
}

TEST_F(ConsoleTest, LocalInputEndingIsALostCarrier) {
  Local();
  machine.local_input_ends = true;
  EXPECT_EQ(ExitCode([&] { WaitKey(s); }), 1);
  EXPECT_EQ(machine.screen, "*** NO CARRIER DETECTED ***");
  EXPECT_TRUE(machine.fossil_calls.empty());
}

// Keys that keep coming to a prompt that ignores them (the full input
// line) do not hide a signal.
TEST_F(ConsoleTest, LocalWaitsEndOnASignalWhileKeysKeepComing) {
  Local();
  machine.TypeLocal(std::string(100000, '7'));
  machine.signal_at_ms = 200;
  EXPECT_EQ(ExitCode([&] { InputLine(s, 3); }), 1);
  EXPECT_LT(machine.now_ms, 1000u);  // not once the keys have run out
  EXPECT_EQ(machine.screen, "777*** NO CARRIER DETECTED ***");
}

// A listing that never waits sees a signal at its next key test, in
// either mode, even with a key waiting.
TEST_F(ConsoleTest, KeyTestsEndOnASignal) {
  for (bool remote : {false, true}) {
    if (remote) Remote();
    else Local();
    machine.TypeLocal("x");
    machine.signal_at_ms = machine.now_ms;
    EXPECT_EQ(ExitCode([&] { KeyWaiting(s); }), 1) << remote;
    machine.signal_at_ms.reset();
    machine.ReadKey();
  }
}

// The end of local input ends a local session at its next wait, not in
// the middle of a listing.
TEST_F(ConsoleTest, KeyTestsGoOnAfterTheEndOfLocalInput) {
  Local();
  machine.local_input_ends = true;
  EXPECT_FALSE(KeyWaiting(s));
  EXPECT_EQ(ExitCode([&] { WaitKey(s); }), 1);
}

TEST_F(ConsoleTest, InputLineEditsAndEchoes) {
  Remote();
  machine.TypeRemote("1234\r");
  EXPECT_EQ(InputLine(s, 3), "123");
  FlushOutput(s);
  EXPECT_EQ(machine.sent, "123\r\n");
  machine.sent.clear();
  machine.TypeRemote("\x08\r");
  EXPECT_EQ(InputLine(s, 3), "");
  FlushOutput(s);
  EXPECT_EQ(machine.sent, "\r\n");
  machine.sent.clear();
  machine.TypeRemote(
      "9\x08\x7f"
      "5\r");
  EXPECT_EQ(InputLine(s, 3), " 5");
  FlushOutput(s);
  EXPECT_EQ(machine.sent, "9\x08 \x08 5\r\n");
  machine.TypeRemote("\n\r");
  EXPECT_EQ(InputLine(s, 3), "\n");
  machine.TypeRemote("12\r");
  EXPECT_EQ(InputLine(s, 0), "");
}

TEST_F(ConsoleTest, PauseStopCheck) {
  Local();
  machine.TypeLocal("x");
  EXPECT_TRUE(PauseStopCheck(s));
  machine.TypeLocal("p", 0);
  machine.TypeLocal("g", 5000);
  EXPECT_TRUE(PauseStopCheck(s));
  EXPECT_GE(machine.now_ms, 5000u);  // the pause lasted until the next key
  program.stop_at_pause = PauseStop::kListing;
  machine.TypeLocal("pS");
  EXPECT_FALSE(PauseStopCheck(s));
  machine.TypeLocal("s");
  EXPECT_FALSE(PauseStopCheck(s));
  program.stop_at_pause = PauseStop::kRun;
  machine.TypeLocal("s");
  EXPECT_EQ(ExitCode([&] { PauseStopCheck(s); }), 0);
  EXPECT_EQ(program.log, "stop;");
}

TEST_F(ConsoleTest, PauseStopCheckLetsTheCallerDecideWhenBothWait) {
  Remote();
  program.stop_at_pause = PauseStop::kListing;
  machine.TypeLocal("s");
  machine.TypeRemote("x");
  EXPECT_TRUE(PauseStopCheck(s));
  EXPECT_FALSE(machine.KeyPressed());  // both were consumed
  EXPECT_FALSE(KeyWaiting(s));
  machine.TypeLocal("x");
  machine.TypeRemote("S");
  EXPECT_FALSE(PauseStopCheck(s));
}

TEST_F(ConsoleTest, AlarmTiming) {
  Local();
  Alarm(s);
  std::vector<unsigned> want;
  for (int i = 0; i < 6; ++i) {
    want.push_back(150);
    want.push_back(5);
  }
  want.push_back(400);
  EXPECT_EQ(machine.delays, want);
  ASSERT_EQ(machine.tones.size(), 14u);
  EXPECT_EQ(machine.tones.front().hertz, 600u);
  EXPECT_EQ(machine.tones.back().hertz, 0u);
}

TEST_F(ConsoleTest, NormalExitRemote) {
  Remote(true);
  EXPECT_EQ(ExitCode([&] { NormalExit(s); }), 0);
  EXPECT_EQ(machine.sent, "\x1b[2J\x1b[H\x1b[33;1m" + BannerText(program).str() + "\r\n");
  EXPECT_EQ(machine.fossil_calls.back().in.ah(), 0x05);
  EXPECT_EQ(machine.delays, std::vector<unsigned>{1000});
  // The program words its banner; the runtime gives the version.
  EXPECT_TRUE(BannerText(program).view().starts_with("Testdoor "));
  EXPECT_TRUE(BannerText(program).view().ends_with(" - a door under test"));
  EXPECT_GT(BannerText(program).length(), std::string_view("Testdoor  - a door under test").size());
}

// The runtime names the program it runs only as the program's hooks say.
TEST_F(ConsoleTest, ALostCarrierIsLoggedUnderTheProgramsNameAfterItsCleanup) {
  Local();
  EXPECT_EQ(ExitCode([&] { CarrierLostExit(s); }), 1);
  EXPECT_EQ(machine.sysop_log, std::vector<std::string>{"testdoor /: lost carrier"});
  EXPECT_EQ(program.log, "carrier;");
}

TEST_F(ConsoleTest, NormalExitOnADroppedLineIsACarrierLoss) {
  Remote();
  machine.carrier_drop_after_sent = 0;
  EXPECT_EQ(ExitCode([&] { NormalExit(s); }), 1);
}

TEST_F(ConsoleTest, ErrorExitShowsTheOperatorOnly) {
  Remote();
  EXPECT_EQ(ExitCode([&] { ErrorExit(s, "exitinfo.bbs not found"); }), 0);
  std::string banner = BannerText(program).str();
  EXPECT_EQ(machine.sent, "\x1b[2J\x1b[H\x1b[2J\x1b[H" + banner + "\r\n");
  EXPECT_NE(machine.screen.find("#ERROR: exitinfo.bbs not found\r\n"), std::string::npos);
  EXPECT_EQ(program.log, "error;");
  // Alarm, then 3 s with the message, then the banner's second.
  ASSERT_GE(machine.delays.size(), 3u);
  EXPECT_EQ(machine.delays[machine.delays.size() - 2], 3000u);
  EXPECT_EQ(machine.delays.back(), 1000u);
  size_t before_wait = machine.delay_marks[machine.delays.size() - 2].first;
  EXPECT_NE(machine.screen.substr(0, before_wait).find("#ERROR"), std::string::npos);
  EXPECT_EQ(machine.screen.substr(0, before_wait).find(banner), std::string::npos);
}

// Each way a run ends and the line it leaves in the sysop's log: the
// program, the node directory (the current one until a drop file names
// another), the reason.
TEST(ExitLogTest, TheLineEachEndLeaves) {
  struct Case {
    const char* name;
    std::string node;  // the session's node directory; "" for none
    std::function<void(platform::SimMachine&, Session&)> end;
    int code;
    std::vector<std::string> log;
  } cases[] = {
      {"normal end", "", [](auto&, Session& s) { NormalExit(s); }, 0, {}},
      {"stop", "", [](auto&, Session& s) { StopRun(s); }, 0, {}},
      {"error exit",
       "",
       [](auto&, Session& s) { ErrorExit(s, "files.ra not found !"); },
       0,
       {"testdoor /: #ERROR: files.ra not found !"}},
      {"error exit in a node",
       "/srv/bbs/node3/",
       [](auto&, Session& s) { ErrorExit(s, "Files.bbs not found!"); },
       0,
       {"testdoor /srv/bbs/node3/: #ERROR: Files.bbs not found!"}},
      {"lost carrier",
       "/srv/bbs/node1/",
       [](platform::SimMachine& m, Session& s) {
         s.drop.SessionMode = SessionMode::kRemote;
         m.carrier_drop_at_ms = 0;
         WaitKey(s);
       },
       1,
       {"testdoor /srv/bbs/node1/: lost carrier"}},
      {"local input ended",
       "",
       [](platform::SimMachine& m, Session& s) {
         s.drop.SessionMode = SessionMode::kLocal;
         m.local_input_ends = true;
         WaitKey(s);
       },
       1,
       {"testdoor /: lost carrier"}},
      {"signal",
       "",
       [](platform::SimMachine& m, Session& s) {
         s.drop.SessionMode = SessionMode::kLocal;
         m.signal_at_ms = 0;
         WaitKey(s);
       },
       1,
       {"testdoor /: lost carrier (ended by a signal)"}},
      {"run-time error",
       "/n/",
       [](auto&, Session&) {
         throw platform::RunTimeError{platform::kErrorReadFault, "read fault"};
       },
       100,
       {"testdoor /n/: Runtime error 100: read fault"}},
      {"out of memory",
       "",
       [](auto&, Session&) { throw std::bad_alloc(); },
       203,
       {"testdoor /: Runtime error 203: out of memory"}},
  };
  for (const auto& c : cases) {
    platform::PosixFileSystem host;
    platform::SimMachine machine(host, "/");
    testing_support::TestProgram program;
    int code = RunDoor(machine, program, [&](Session& s) {
      s.drop.SessionMode = SessionMode::kLocal;
      s.node_directory = c.node;
      c.end(machine, s);
    });
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(machine.sysop_log, c.log) << c.name;
  }
}

}  // namespace
}  // namespace door
