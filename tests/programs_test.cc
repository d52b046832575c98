// The real programs, started as the host starts them.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>

#include "tests/file_support.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Diff;
using testing_support::ProgramOptions;
using testing_support::RunningProgram;
using testing_support::RunToEnd;
using testing_support::Snapshot;

// The space after the name is part of the search text, so "Tolvex" becomes "Tolvex " and a name
// running straight on into other characters does not match.
std::string Banner(const std::string& name) { return name + " "; }

// Runs the lister locally, answering each page prompt with C and the end
// prompt with a key.
testing_support::FinishedRun ListToEnd(const ProgramOptions& o) {
  RunningProgram p(o);
  // The result is dropped: a listing that never gets to the end prompt shows only in the exit code
  // and text that the calling test checks.
  p.AnswerUntil(">ackscroll :", "C", "Press [ANY] key to continue:", false);
  p.SendLocal("x");
  testing_support::FinishedRun r;
  r.exit_code = p.Wait();
  // Copied after the wait, so that what the door writes after its last key is included, and
  // because p and its buffer end with this function.
  r.local_output = p.local_output();
  return r;
}

// Each test gets its own fixture and so its own sample tree, which lets tests delete or rewrite
// the host's files without disturbing one another.
struct ProgramsTest : ::testing::Test {
  ProgramsTest() { inst = samplebbs::BuildFriendlySample(dir.path() / "bbs", std::time(nullptr)); }
  ProgramOptions Options(const std::string& program, std::vector<std::string> args = {}) {
    return testing_support::DoorOptions(program, inst.root, inst.node, std::move(args));
  }
  // Changes the drop file only. The connection itself comes from the options (remote_socket, or
  // door_fd with peer_fd), and the file has to be written before the door starts.
  void Remote(const std::string& port = "COM1", bool ansi = true) {
    samplebbs::DropFile d;
    d.port = port;
    d.ansi = ansi;
    samplebbs::WriteDorinfo(inst.node, d);
  }
  testing_support::TempDir dir;
  samplebbs::Installation inst;
};

// Each row also holds the faults of later checks, which pins the order. COM7 with 4800 must
// complain about the port, not the rate; COM1 with 4800 about the rate, although the descriptor is
// bad too; only COM1 with 2400 gets as far as the driver.
TEST_F(ProgramsTest, StartupFailuresAndTheirOrder) {
  struct Case {
    std::vector<std::string> dorinfo;  // empty: no file at all
    std::string message;
  } cases[] = {
      {{}, "#ERROR: DorInfo1.Def not found!"},
      {{"a", "b", "c", "COM7", "4800"}, "#ERROR: Invalid port number! (only 1-4 allowed)"},
      {{"a", "b", "c", "COM1", "4800"}, "#ERROR: Invalid baud rate!"},
      {{"a", "b", "c", "COM1", "2400"}, "#ERROR: Fossil driver not found!"},
  };
  for (const std::string program : {TOLVEX_PATH, KIMBRA_PATH}) {
    for (const auto& c : cases) {
      // The sample's file or the previous row's would otherwise still be there for the row that
      // needs none.
      fs::remove(inst.node / "DORINFO1.DEF");
      if (!c.dorinfo.empty()) {
        std::string text;
        for (const auto& l : c.dorinfo) text += l + "\r\n";
        samplebbs::WriteBytes(inst.node / "DORINFO1.DEF", text);
      }
      ProgramOptions o = Options(program);
      // fd:99 is no open descriptor: the port has no usable connection.
      o.env["FOSSIL_COM1"] = "fd:99";
      auto r = RunToEnd(o, "");
      // These failures exit with 0 like a normal end, so only the text tells them apart. Comparing
      // the whole output also shows that the door stops at the first error.
      EXPECT_EQ(r.exit_code, 0) << c.message;
      // Standard output is no terminal: no clear sequence goes into it.
      EXPECT_EQ(r.local_output, c.message + "\r\n") << program;
    }
  }
}

// A descriptor the door could read but never write (a pipe's read end) is
// no connection: the door says so instead of waiting forever to send.
TEST_F(ProgramsTest, ReadOnlyDescriptorIsNoConnection) {
  Remote();
  for (const std::string program : {TOLVEX_PATH, KIMBRA_PATH}) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ProgramOptions o = Options(program);
    // The door gets the reading end. Both ends now belong to the runner, so the test must not
    // close them, even when an assertion leaves early.
    o.door_fd = p[0];
    o.peer_fd = p[1];
    RunningProgram run(o);
    auto code = run.Wait(10s);
    // Has to be an ASSERT: it leaves the test before the empty optional is dereferenced below.
    ASSERT_TRUE(code.has_value()) << program << " hung on a read-only descriptor";
    EXPECT_EQ(*code, 0);
    EXPECT_NE(run.local_output().find("#ERROR: Fossil driver not found!"), std::string::npos) << program;
  }
}

TEST_F(ProgramsTest, ExitinfoMissingShortAndWhole) {
  fs::remove(inst.node / "EXITINFO.BBS");
  auto r = RunToEnd(Options(TOLVEX_PATH), "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.local_output.find("#ERROR: exitinfo.bbs not found\r\n"), std::string::npos);
  EXPECT_NE(r.local_output.find(Banner("Tolvex")), std::string::npos);
  // One byte short of enough: 458 bytes end in a runtime error whose number is also the exit code,
  // while 459 bytes, even all zero, are accepted below. A missing file, by contrast, gives a
  // message and exit code 0.
  samplebbs::WriteBytes(inst.node / "EXITINFO.BBS", std::string(458, '\0'));
  r = RunToEnd(Options(KIMBRA_PATH, {"C:\\FILES\\UPLOADS"}), "");
  EXPECT_EQ(r.exit_code, 100);
  EXPECT_NE(r.local_output.find("Runtime error 100"), std::string::npos);
  samplebbs::WriteBytes(inst.node / "EXITINFO.BBS", std::string(459, '\0'));
  // With a whole record the lister reaches its prompts, so they now have to be answered instead of
  // closing the input at once.
  r = ListToEnd(Options(KIMBRA_PATH, {"C:\\FILES\\UPLOADS"}));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.local_output.find("DEMO.ZIP"), std::string::npos);
}

TEST_F(ProgramsTest, ScannerRemoteOverASocket) {
  Remote();
  auto before = Snapshot(inst.root);
  ProgramOptions o = Options(TOLVEX_PATH);
  o.remote_socket = true;
  RunningProgram p(o);
  ASSERT_TRUE(p.WaitForRemote("Scan how many days back? (Enter = 7 days): "));
  // The clear sequence must come before anything else: four bytes to erase the screen and three to
  // home the cursor make the 7.
  EXPECT_EQ(p.remote_output().substr(0, 7), "\x1b[2J\x1b[H");
  // A bare Enter takes the default of 7 days.
  p.SendRemote("\r");
  ASSERT_TRUE(p.WaitForRemote("Continue? [Y/n]:"));
  EXPECT_NE(p.remote_output().find("Area: 1   General Uploads"), std::string::npos);
  EXPECT_EQ(p.remote_output().find("Sysop Only"), std::string::npos);
  EXPECT_NE(p.remote_output().find("Area: 4   Programming"), std::string::npos);
  ASSERT_TRUE(p.AnswerUntil("Continue? [Y/n]:", "y", "Press [ANY] key to continue:", true));
  EXPECT_NE(p.remote_output().find("Area: 5   Games (members)"), std::string::npos);
  // The line end is part of the search, so nothing may follow the area's name on its line.
  EXPECT_NE(p.remote_output().find("Area: 6   Old Archives\r\n"), std::string::npos);
  EXPECT_EQ(p.remote_output().find("PKZ110"), std::string::npos);
  p.SendRemote("x");
  ASSERT_TRUE(p.WaitForRemote(Banner("Tolvex")));
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_TRUE(p.remote_output().ends_with(" - new files scanner\r\n"));
  // The operator's screen must show byte for byte what the caller got, control sequences included.
  EXPECT_EQ(p.local_output(), p.remote_output());
  EXPECT_EQ(Diff(before, Snapshot(inst.root)), "");
}

TEST_F(ProgramsTest, CarrierDropInTheMiddleOfOutput) {
  samplebbs::SyntheticOptions so;
  so.areas = 1;
  // Long enough that the listing is still under way when the caller goes.
  so.files_per_area = 3000;
  so.new_percent = 0;
  so.port = "COM1";
  auto big = samplebbs::BuildSynthetic(dir.path() / "big", std::time(nullptr), so);
  ProgramOptions o;
  o.program = KIMBRA_PATH;
  o.args = {(big.files / "area1").string()};
  o.cwd = big.node;
  o.remote_socket = true;
  RunningProgram p(o);
  ASSERT_TRUE(p.WaitForRemote("F0_100.ZIP"));
  // Taken before the close, so that the measured time cannot come out too short.
  auto hung_up = std::chrono::steady_clock::now();
  p.CloseRemote();
  auto code = p.Wait(10s);
  auto took = std::chrono::steady_clock::now() - hung_up;
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(p.local_output().ends_with("*** NO CARRIER DETECTED ***"));
  EXPECT_LT(took, 1500ms);  // a second, plus the exit's own half second
  // A lost carrier leaves the log behind, as the host expects.
  EXPECT_TRUE(fs::exists(big.node / "kimbra.$$$"));
}

TEST_F(ProgramsTest, LocalInputEndingEndsTheSession) {
  auto started = std::chrono::steady_clock::now();
  // Input ends without a key. The door gets as far as wanting one and treats the end of input as a
  // lost caller, hence exit code 1 and not 0.
  auto r = RunToEnd(Options(TOLVEX_PATH), "");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.local_output.ends_with("*** NO CARRIER DETECTED ***"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(ProgramsTest, SignalsEndTheSessionAsALostCarrier) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    RunningProgram p(Options(TOLVEX_PATH));
    // Waiting for the prompt makes the signal hit a session in progress rather than a door still
    // starting up.
    ASSERT_TRUE(p.WaitForLocal("days): "));
    p.Signal(sig);
    EXPECT_EQ(p.Wait(5s), 1) << sig;
    // The closing message shows that the door handled the signal itself; the default action would
    // have ended it without a word.
    EXPECT_TRUE(p.local_output().ends_with("*** NO CARRIER DETECTED ***")) << sig;
  }
}

TEST_F(ProgramsTest, ListerLeavesTheHostsFilesAndNoLog) {
  auto before = Snapshot(inst.root);
  // Two areas are given as drive C: paths and one as a host path, since the lister has to take
  // both forms.
  std::vector<std::string> areas = {"C:\\FILES\\UPLOADS", "C:\\FILES\\PROG", (inst.files / "games").string()};
  for (const std::string& area : areas) {
    auto r = ListToEnd(Options(KIMBRA_PATH, {area}));
    EXPECT_EQ(r.exit_code, 0) << area;
    EXPECT_NE(r.local_output.find("Press [ANY] key to continue:"), std::string::npos) << area;
    EXPECT_FALSE(fs::exists(inst.node / "kimbra.$$$"));
  }
  auto r = ListToEnd(Options(KIMBRA_PATH, {"C:\\FILES\\UPLOADS"}));
  // The name is padded to 12 columns (8 characters and 4 spaces) before the switch to red; the
  // reset must come right after the asterisk.
  EXPECT_NE(r.local_output.find("GONE.ZIP    \x1b[0;31m     <OFFLINE>     "), std::string::npos);
  EXPECT_NE(r.local_output.find("*\x1b[0m"), std::string::npos);
  EXPECT_EQ(Diff(before, Snapshot(inst.root)), "");
}

TEST_F(ProgramsTest, RealFilesBbsFromThe1990s) {
  fs::path samples = SAMPLES_DIR;
  if (!fs::exists(samples)) GTEST_SKIP() << "no samples at " << samples;
  for (const auto& e : fs::directory_iterator(samples)) {
    // The comparison is case-sensitive, so a file ending in .BBS is passed over.
    if (e.path().extension() != ".bbs") continue;
    fs::path area = dir.path() / "real" / e.path().stem();
    fs::create_directories(area);
    // Only the list is copied, none of the archives it names, which is why <OFFLINE> must turn up
    // in every listing.
    fs::copy_file(e.path(), area / "FILES.BBS");
    samplebbs::UserRecord u;
    u.screen_length = 0;
    samplebbs::WriteExitinfo(inst.node, u);
    auto r = ListToEnd(Options(KIMBRA_PATH, {area.string()}));
    EXPECT_EQ(r.exit_code, 0) << e.path();
    EXPECT_NE(r.local_output.find("Press [ANY] key to continue:"), std::string::npos) << e.path();
    EXPECT_NE(r.local_output.find("<OFFLINE>"), std::string::npos) << e.path();
  }
}

}  // namespace
