// The operator's side of a session with the real programs: a keyboard that
// never stops typing, a screen that nobody reads, standard descriptors that
// were closed, the operator's terminal hanging up and a stop from outside.
// However the local side behaves, a signal or a lost caller still ends the
// door in time, with exit code 1, and its memory stays bounded.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/sanitizer.h"
#include "tests/temp_dir.h"
#include "tests/text_support.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::ProgramOptions;
using testing_support::RunningProgram;

constexpr bool kSanitized = testing_support::kUnderSanitizer;

constexpr char kNoCarrier[] = "*** NO CARRIER DETECTED ***";
constexpr char kDaysPrompt[] = "days): ";
constexpr int kLongAreaLines = 100000;
// Room above what the undisturbed run needs.
constexpr long kSpareKiB = 4 * 1024;

long Millis(Clock::duration d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

enum class Program { kTolvex, kKimbra };
enum class Mode { kLocal, kRemote };

const char* Name(Program p) { return p == Program::kTolvex ? "tolvex" : "kimbra"; }
const char* Name(Mode m) { return m == Mode::kLocal ? "local" : "remote"; }

// The friendly sample, and for the lister a long area of offline names
// (nothing to stat, the listing is all output) shown without pages.
struct Site {
  explicit Site(Mode mode, uint16_t screen_length = 0) {
    inst = samplebbs::BuildFriendlySample(dir.path(), std::time(nullptr));
    samplebbs::DropFile d;
    d.port = mode == Mode::kRemote ? "COM1" : "COM0";
    d.ansi = false;  // no backscroll log: the listing is the screen alone
    samplebbs::WriteDorinfo(inst.node, d);
    samplebbs::UserRecord u;
    u.last_call = samplebbs::LastCallText(std::time(nullptr) - 7 * 24 * 3600);
    u.security = 20;
    u.screen_length = screen_length;
    samplebbs::WriteExitinfo(inst.node, u);
  }
  fs::path LongArea() {
    fs::path area = dir.path() / "long";
    if (!fs::exists(area)) {
      std::vector<std::string> lines;
      lines.reserve(kLongAreaLines);
      char name[16];
      for (int i = 0; i < kLongAreaLines; ++i) {
        std::snprintf(name, sizeof name, "F%06d.ZIP", i);
        lines.push_back(testing_support::FilesBbsEntry(name, "An entry of the long area"));
      }
      samplebbs::WriteFilesBbs(area, lines);
    }
    return area;
  }
  ProgramOptions Options(Program program, Mode mode) {
    std::vector<std::string> args;
    if (program == Program::kKimbra) args = {LongArea().string()};
    ProgramOptions o = testing_support::DoorOptions(program == Program::kTolvex ? TOLVEX_PATH : KIMBRA_PATH, inst.root,
                                                    inst.node, args);
    o.remote_socket = mode == Mode::kRemote;
    return o;
  }
  testing_support::TempDir dir;
  samplebbs::Installation inst;
};

// What the door shows where its session is: the caller's side in a remote
// session, the local screen in a local one.
bool WaitForSession(RunningProgram& p, Mode mode, const std::string& text, std::chrono::milliseconds timeout = 10s) {
  return mode == Mode::kRemote ? p.WaitForRemote(text, timeout) : p.WaitForLocal(text, timeout);
}

// Where each program is busy: the scanner waits in the scan window, whose
// input line takes no more than 3 characters and no key but Enter ends;
// the lister lists the long area, one key test after every line.
const std::string& BusyPoint(Program program) {
  static const std::string kScanWindow = kDaysPrompt, kListing = "F010000.ZIP";
  return program == Program::kTolvex ? kScanWindow : kListing;
}

// --- A keyboard that never stops -------------------------------------------

struct BusyCase {
  Program program;
  Mode mode;
  const char* source;  // "zero": /dev/zero; otherwise a command
};

std::string CaseName(const BusyCase& c) {
  return std::string(Name(c.program)) + "_" + Name(c.mode) + "_" +
         (std::string(c.source) == "zero" ? "dev_zero" : c.source);
}

class BusyKeyboard : public ::testing::TestWithParam<BusyCase> {};

// The address space the same session needs with nobody typing, at the
// same point.
long UndisturbedPeakKiB(const BusyCase& c) {
  Site site(c.mode);
  RunningProgram p(site.Options(c.program, c.mode));
  if (!WaitForSession(p, c.mode, BusyPoint(c.program))) return -1;
  long peak = p.PeakAddressSpaceKiB();
  p.Signal(SIGTERM);
  p.Wait(10s);
  return peak;
}

TEST_P(BusyKeyboard, StaysBoundedAndEndsOnSigterm) {
  const BusyCase c = GetParam();
  long limit_kib = 0;
  if (!kSanitized) {
    long undisturbed = UndisturbedPeakKiB(c);
    ASSERT_GT(undisturbed, 0);
    limit_kib = undisturbed + kSpareKiB;
  }
  Site site(c.mode);
  ProgramOptions o = site.Options(c.program, c.mode);
  if (std::string(c.source) == "zero") {
    o.stdin_path = "/dev/zero";
  } else {
    o.stdin_command = c.source;
  }
  o.address_space_limit = static_cast<uint64_t>(limit_kib) * 1024;
  RunningProgram p(o);
  ASSERT_TRUE(WaitForSession(p, c.mode, BusyPoint(c.program))) << p.local_output().substr(0, 300);
  double cpu_from = p.CpuSeconds();
  auto busy_from = Clock::now();
  // The scanner sits in its scan window for a while, taking keys; the
  // lister goes on listing while the test reads.
  if (c.program == Program::kTolvex) p.PumpFor(1s);
  double cpu_share = (p.CpuSeconds() - cpu_from) / std::chrono::duration<double>(Clock::now() - busy_from).count();
  long peak_kib = p.PeakResidentKiB();
  ASSERT_NE(p.State(), 0) << "the door has gone";
  ASSERT_NE(p.State(), 'Z') << "the door has ended before the signal";
  auto signalled = Clock::now();
  p.Signal(SIGTERM);
  auto code = p.Wait(10s);
  auto took = (code ? p.exited_at() : Clock::now()) - signalled;
  EXPECT_EQ(code, 1);
  EXPECT_LT(took, 3s);
  EXPECT_TRUE(p.local_output().ends_with(kNoCarrier))
      << p.local_output().substr(p.local_output().size() - std::min<size_t>(200, p.local_output().size()));
  std::printf(
      "%s: peak resident %ld KiB (address space limit %ld KiB), CPU %.0f%% at the busy point, "
      "SIGTERM to exit %ld ms\n",
      CaseName(c).c_str(), peak_kib, limit_kib, cpu_share * 100, Millis(took));
}

std::vector<BusyCase> BusyCases() {
  std::vector<BusyCase> cases;
  for (Program program : {Program::kTolvex, Program::kKimbra}) {
    for (Mode mode : {Mode::kLocal, Mode::kRemote}) {
      for (const char* source : {"zero", "yes"}) cases.push_back({program, mode, source});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, BusyKeyboard, ::testing::ValuesIn(BusyCases()),
                         [](const ::testing::TestParamInfo<BusyCase>& param) { return CaseName(param.param); });

// --- A screen that nobody reads --------------------------------------------

enum class Screen { kPipe, kPty };
enum class Ending { kSigterm, kSighup, kSigint, kCallerHangsUp };

struct BlockedCase {
  Mode mode;
  Screen screen;
  Ending ending;
};

std::string CaseName(const BlockedCase& c) {
  static const char* const kEndings[] = {"sigterm", "sighup", "sigint", "caller_hangs_up"};
  return std::string(Name(c.mode)) + (c.screen == Screen::kPipe ? "_pipe_" : "_pty_") +
         kEndings[static_cast<int>(c.ending)];
}

class BlockedScreen : public ::testing::TestWithParam<BlockedCase> {};

// The flags of the file description behind the door's standard output,
// which it shares with whoever started it.
long StandardOutputFlags(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/fdinfo/1");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("flags:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 8);
  }
  return -1;
}

// Starts the lister on the long area with a local screen that nobody reads
// and waits until the door is held by it: nothing more reaches the caller,
// and the door sleeps.
std::unique_ptr<RunningProgram> StartHeld(Site& site, Mode mode, Screen screen) {
  ProgramOptions o = site.Options(Program::kKimbra, mode);
  o.local_pty = screen == Screen::kPty;
  auto p = std::make_unique<RunningProgram>(o);
  p->DrainLocal(false);
  size_t seen = 0;
  auto until = Clock::now() + 10s;
  for (;;) {
    p->PumpFor(300ms);
    bool quiet = p->remote_output().size() == seen;
    seen = p->remote_output().size();
    if (quiet && p->State() == 'S') break;
    if (Clock::now() > until) break;
  }
  return p;
}

TEST_P(BlockedScreen, EndsTheDoorInTime) {
  const BlockedCase c = GetParam();
  Site site(c.mode);
  auto p = StartHeld(site, c.mode, c.screen);
  ASSERT_EQ(p->State(), 'S') << "the door is not held by its screen";
  if (c.mode == Mode::kRemote) {
    ASSERT_NE(p->remote_output().find("F000100.ZIP"), std::string::npos);
  }
  // The listing is far from its end: the screen holds the door.
  EXPECT_EQ(p->remote_output().find("Press [ANY] key"), std::string::npos);
  // Held without making the shared description non-blocking.
  long flags = StandardOutputFlags(p->pid());
  ASSERT_GE(flags, 0);
  EXPECT_EQ(flags & O_NONBLOCK, 0);
  auto from = Clock::now();
  switch (c.ending) {
    case Ending::kSigterm: p->Signal(SIGTERM); break;
    case Ending::kSighup: p->Signal(SIGHUP); break;
    case Ending::kSigint: p->Signal(SIGINT); break;
    case Ending::kCallerHangsUp: p->CloseRemote(); break;
  }
  auto code = p->Wait(10s);
  auto took = (code ? p->exited_at() : Clock::now()) - from;
  EXPECT_EQ(code, 1);
  EXPECT_LT(took, 3s);
  std::printf("%s: exit %d after %ld ms\n", CaseName(c).c_str(), code.value_or(-1), Millis(took));
}

std::vector<BlockedCase> BlockedCases() {
  std::vector<BlockedCase> cases;
  for (Mode mode : {Mode::kLocal, Mode::kRemote}) {
    for (Screen screen : {Screen::kPipe, Screen::kPty}) {
      for (Ending ending : {Ending::kSigterm, Ending::kSighup, Ending::kSigint, Ending::kCallerHangsUp}) {
        if (ending == Ending::kCallerHangsUp && mode == Mode::kLocal) continue;
        cases.push_back({mode, screen, ending});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, BlockedScreen, ::testing::ValuesIn(BlockedCases()),
                         [](const ::testing::TestParamInfo<BlockedCase>& param) { return CaseName(param.param); });

// What the screen takes during the exit's wait is shown, the lost carrier's
// message last.
TEST(HeldScreen, WhatItTakesInTheExitsWaitIsShown) {
  for (Screen screen : {Screen::kPipe, Screen::kPty}) {
    Site site(Mode::kLocal);
    auto p = StartHeld(site, Mode::kLocal, screen);
    ASSERT_EQ(p->State(), 'S');
    p->Signal(SIGTERM);
    p->DrainLocal(true);
    EXPECT_EQ(p->Wait(10s), 1);
    EXPECT_TRUE(p->local_output().ends_with(kNoCarrier)) << (screen == Screen::kPipe ? "pipe" : "pty");
  }
}

// A screen that only holds for a while (a terminal window that stops
// reading) loses nothing: the listing goes on when it reads again.
TEST(HeldScreen, LosesNothingWhenItReadsAgain) {
  Site site(Mode::kLocal);
  auto p = StartHeld(site, Mode::kLocal, Screen::kPipe);
  ASSERT_EQ(p->State(), 'S');
  p->PumpFor(1s);
  p->DrainLocal(true);
  ASSERT_TRUE(p->WaitForLocal("Press [ANY] key to continue:"));
  p->SendLocal("x");
  EXPECT_EQ(p->Wait(10s), 0);
  EXPECT_EQ(testing_support::Occurrences(p->local_output(), "An entry of the long area"),
            static_cast<size_t>(kLongAreaLines));
}

// --- Closed standard descriptors -------------------------------------------

struct ClosedCase {
  Program program;
  Mode mode;
  bool close_stdin;
  bool close_stdout;
  int exit_code;
};

std::string CaseName(const ClosedCase& c) {
  return std::string(Name(c.program)) + "_" + Name(c.mode) + (c.close_stdin ? "_no_stdin" : "") +
         (c.close_stdout ? "_no_stdout" : "");
}

class ClosedDescriptors : public ::testing::TestWithParam<ClosedCase> {};

// A local session without a keyboard has nobody there and ends as a lost
// carrier; a remote one goes on with the caller, whatever the local side.
TEST_P(ClosedDescriptors, TheDoorNeverTalksToItself) {
  const ClosedCase c = GetParam();
  Site site(c.mode, 24);
  ProgramOptions o = site.Options(c.program, c.mode);
  if (c.program == Program::kKimbra) o.args = {"C:\\FILES\\PROG"};
  o.close_stdin = c.close_stdin;
  o.close_stdout = c.close_stdout;
  RunningProgram p(o);
  if (c.mode == Mode::kRemote) p.Converse(true, 20s);
  auto code = p.Wait(10s);
  EXPECT_EQ(code, c.exit_code);
  if (!c.close_stdout) {
    EXPECT_TRUE(p.local_output().ends_with(kNoCarrier)) << p.local_output().substr(0, 400);
  }
  if (c.mode == Mode::kRemote) {
    EXPECT_TRUE(p.remote_output().ends_with(c.program == Program::kTolvex ? " - new files scanner\r\n"
                                                                          : " - file area lister\r\n"));
  }
}

std::vector<ClosedCase> ClosedCases() {
  return {
      {Program::kTolvex, Mode::kLocal, true, false, 1},  {Program::kKimbra, Mode::kLocal, true, false, 1},
      {Program::kTolvex, Mode::kLocal, true, true, 1},   {Program::kKimbra, Mode::kLocal, true, true, 1},
      {Program::kTolvex, Mode::kRemote, false, true, 0}, {Program::kKimbra, Mode::kRemote, false, true, 0},
      {Program::kTolvex, Mode::kRemote, true, true, 0},  {Program::kKimbra, Mode::kRemote, true, true, 0},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, ClosedDescriptors, ::testing::ValuesIn(ClosedCases()),
                         [](const ::testing::TestParamInfo<ClosedCase>& param) { return CaseName(param.param); });

// --- The operator's terminal -----------------------------------------------

struct HangUpCase {
  Program program;
  Mode mode;
};

class TerminalHangsUp : public ::testing::TestWithParam<HangUpCase> {};

// The operator's terminal hangs up (its window is closed): the session
// ends as a lost carrier, whatever of it the gone terminal can no longer
// show.
TEST_P(TerminalHangsUp, EndsAsALostCarrier) {
  const HangUpCase c = GetParam();
  Site site(c.mode, 24);
  ProgramOptions o = site.Options(c.program, c.mode);
  if (c.program == Program::kKimbra) o.args = {"C:\\FILES\\PROG"};
  o.local_pty = true;
  RunningProgram p(o);
  const std::string prompt = c.program == Program::kTolvex ? kDaysPrompt : "Continue? [Y/n]:";
  ASSERT_TRUE(WaitForSession(p, c.mode, prompt)) << p.local_output();
  ASSERT_TRUE(p.WaitForLocal(prompt));
  auto from = Clock::now();
  p.CloseLocalScreen();
  auto code = p.Wait(10s);
  EXPECT_EQ(code, 1);
  EXPECT_LT((code ? p.exited_at() : Clock::now()) - from, 3s);
}

INSTANTIATE_TEST_SUITE_P(Table, TerminalHangsUp,
                         ::testing::Values(HangUpCase{Program::kTolvex, Mode::kLocal},
                                           HangUpCase{Program::kKimbra, Mode::kLocal},
                                           HangUpCase{Program::kTolvex, Mode::kRemote},
                                           HangUpCase{Program::kKimbra, Mode::kRemote}),
                         [](const ::testing::TestParamInfo<HangUpCase>& param) {
                           return std::string(Name(param.param.program)) + "_" + Name(param.param.mode);
                         });

// A screen that fails otherwise (a full disk under a redirected output) is
// still the write fault it always was.
TEST(LocalScreen, AFullDiskIsAWriteFault) {
  Site site(Mode::kLocal);
  ProgramOptions o = site.Options(Program::kTolvex, Mode::kLocal);
  o.stdout_path = "/dev/full";
  RunningProgram p(o);
  EXPECT_EQ(p.Wait(10s), 101);
}

// A stop from outside gives the terminal back as it was before the door;
// after the continue the door has its own raw mode back, so a key is
// echoed once and Enter is a carriage return.
TEST(LocalTerminal, StopAndContinueKeepTheModes) {
  int probe_master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(probe_master, 0);
  termios fresh{};  // what a new terminal starts with: cooked, with echo
  ASSERT_EQ(tcgetattr(probe_master, &fresh), 0);
  close(probe_master);
  auto cooked = [&](const termios& t) {
    return (t.c_lflag & (ICANON | ECHO | ISIG)) == (fresh.c_lflag & (ICANON | ECHO | ISIG)) &&
           (t.c_iflag & ICRNL) == (fresh.c_iflag & ICRNL);
  };
  auto raw = [](const termios& t) { return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (t.c_iflag & ICRNL) == 0; };

  Site site(Mode::kLocal, 24);
  ProgramOptions o = site.Options(Program::kTolvex, Mode::kLocal);
  o.local_pty = true;
  o.job_control = true;
  RunningProgram p(o);
  ASSERT_TRUE(p.WaitForLocal(kDaysPrompt));
  termios t{};
  ASSERT_EQ(tcgetattr(p.local_pty_master(), &t), 0);
  EXPECT_TRUE(raw(t));

  p.Signal(SIGTSTP);
  auto until = Clock::now() + 5s;
  while (p.State() != 'T' && Clock::now() < until) p.PumpFor(10ms);
  ASSERT_EQ(p.State(), 'T') << "the door did not stop";
  ASSERT_EQ(tcgetattr(p.local_pty_master(), &t), 0);
  EXPECT_TRUE(cooked(t)) << "stopped with the terminal raw";
  // The shell puts the terminal in its own cooked mode while the door is
  // stopped.
  ASSERT_EQ(tcsetattr(p.local_pty_master(), TCSANOW, &fresh), 0);

  p.Signal(SIGCONT);
  until = Clock::now() + 5s;
  while (Clock::now() < until) {
    tcgetattr(p.local_pty_master(), &t);
    if (p.State() != 'T' && raw(t)) break;
    p.PumpFor(10ms);
  }
  EXPECT_TRUE(raw(t)) << "continued with the terminal cooked";
  p.SendLocal("1");
  ASSERT_TRUE(p.WaitForLocal(std::string(kDaysPrompt) + "1"));
  p.PumpFor(200ms);
  const std::string& out = p.local_output();
  EXPECT_EQ(out.substr(out.rfind(kDaysPrompt)), std::string(kDaysPrompt) + "1") << "a key echoed twice";
  p.SendLocal("\r");
  EXPECT_TRUE(p.WaitForLocal("Area: 1")) << "Enter did not end the input line";
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(10s), 1);
}

}  // namespace
