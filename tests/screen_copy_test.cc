// The operator's copy of the screen when the caller is on standard input
// and output (--local-screen FILE), with the real program: whatever stands
// under the name, the caller gets the whole call and no host file is
// written through it; a copy that is refused, or fails on the way, is one
// line in the sysop's log.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>

#include "tests/file_support.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Diff;
using testing_support::ProgramOptions;
using testing_support::ReadFile;
using testing_support::RunningProgram;
using testing_support::Snapshot;

constexpr char kBanner[] = " - new files scanner";

struct ScreenCopyTest : ::testing::Test {
  ScreenCopyTest() {
    inst = samplebbs::BuildFriendlySample(dir.path() / "bbs", std::time(nullptr));
    samplebbs::DropFile drop;
    drop.port = "COM1";
    samplebbs::WriteDorinfo(inst.node, drop);
  }
  // Tolvex with the caller on a terminal at standard input and output, the
  // operator's copy to `copy`.
  ProgramOptions Options(const fs::path& copy) {
    ProgramOptions o = testing_support::DoorOptions(TOLVEX_PATH, inst.root, inst.node,
                                                    {"--local-screen", copy.string(), "--log", log.string()});
    o.stdio_pty = true;
    o.fossil_setting = "stdio";
    return o;
  }
  // The log's lines without their times.
  std::vector<std::string> LogLines() const { return testing_support::LogTexts(log); }
  testing_support::TempDir dir;
  samplebbs::Installation inst;
  fs::path log = dir.path() / "doors.log";
};

// Reads `fd` until `text` has come or nothing more comes for a while.
std::string ReadUntil(int fd, const std::string& text) {
  std::string got;
  while (got.find(text) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) break;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

int ModeOf(const fs::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Each name: the call goes its whole way in time, the copy is kept or
// refused as it should be, and the host's files are as they were.
TEST_F(ScreenCopyTest, WhateverStandsUnderTheNameTheCallGoesOn) {
  struct Case {
    const char* name;
    std::function<fs::path(ScreenCopyTest&)> make;
    std::string refused;  // the reason in the log; empty: the copy is kept
  };
  const Case cases[] = {
      {"a new file", [](ScreenCopyTest& t) { return t.dir.path() / "screen"; }, ""},
      {"a pipe nobody reads",
       [](ScreenCopyTest& t) {
         fs::path p = t.dir.path() / "fifo";
         EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
         return p;
       },
       "a pipe that nobody reads"},
      {"a link to tolvex.cfg",
       [](ScreenCopyTest& t) {
         fs::path p = t.dir.path() / "screen-link";
         fs::create_symlink(t.inst.system / "tolvex.cfg", p);
         return p;
       },
       "a symbolic link"},
      {"a second name of tolvex.cfg",
       [](ScreenCopyTest& t) {
         fs::path p = t.dir.path() / "screen-hard";
         fs::create_hard_link(t.inst.system / "tolvex.cfg", p);
         return p;
       },
       "a file of 2 links"},
      {"a device that fails every write", [](ScreenCopyTest&) { return fs::path("/dev/full"); },
       "not a regular file, a pipe or a terminal"},
      {"a directory", [](ScreenCopyTest& t) { return t.dir.path(); }, "not a regular file, a pipe or a terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(log);
    fs::path copy = c.make(*this);
    auto before = Snapshot(inst.root);
    RunningProgram p(Options(copy));
    p.Converse(true, 30s);
    EXPECT_EQ(p.Wait(10s), 0);
    EXPECT_NE(p.remote_output().find(kBanner), std::string::npos);
    EXPECT_EQ(Diff(before, Snapshot(inst.root)), "");
    if (c.refused.empty()) {
      EXPECT_TRUE(LogLines().empty()) << ReadFile(log);
      EXPECT_NE(ReadFile(copy).find(kBanner), std::string::npos);
      EXPECT_EQ(ModeOf(copy), 0640);
    } else {
      EXPECT_EQ(LogLines(),
                std::vector<std::string>{"tolvex: no copy of the screen in '" + copy.string() + "': " + c.refused});
    }
  }
}

// A pipe whose reader stops reading takes what it has room for; the rest
// is dropped, and the call never waits for it.
TEST_F(ScreenCopyTest, APipeThatIsNotReadNeverHoldsTheCall) {
  fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // A page of room, less than the call shows.
  ASSERT_GE(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  RunningProgram p(Options(fifo));
  p.Converse(true, 30s);
  EXPECT_EQ(p.Wait(10s), 0);
  EXPECT_NE(p.remote_output().find(kBanner), std::string::npos);
  EXPECT_GT(p.remote_output().size(), 4096u);
  char buf[8192];
  ssize_t n = read(reader, buf, sizeof buf);
  EXPECT_GT(n, 0);
  EXPECT_LE(n, 4096);
  close(reader);
  EXPECT_TRUE(LogLines().empty()) << ReadFile(log);
}

// The operator closes the copy's pipe during the call: the copy stops,
// the log says so once, and the caller's call goes on to its end.
TEST_F(ScreenCopyTest, ACopyThatFailsIsDroppedAndTheCallGoesOn) {
  fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  RunningProgram p(Options(fifo));
  ASSERT_TRUE(p.WaitForRemote("days): "));
  ASSERT_NE(ReadUntil(reader, "days): ").find("days): "), std::string::npos);
  close(reader);
  p.Converse(true, 30s);
  EXPECT_EQ(p.Wait(10s), 0);
  EXPECT_NE(p.remote_output().find(kBanner), std::string::npos);
  EXPECT_EQ(LogLines(), std::vector<std::string>{"tolvex: the copy of the screen in '" + fifo.string() +
                                                 "' stopped: Broken pipe; the call goes on without it"});
}

// A terminal is a copy too: the operator watches on one of its own.
TEST_F(ScreenCopyTest, ATerminalGetsTheCopy) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  char slave[64];
  ASSERT_EQ(ptsname_r(master, slave, sizeof slave), 0);
  // Kept open so that the terminal stays up between the door's writes.
  int held = open(slave, O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  RunningProgram p(Options(slave));
  ASSERT_TRUE(p.WaitForRemote("days): "));
  std::string shown = ReadUntil(master, "days): ");
  EXPECT_NE(shown.find("Scan how many days back?"), std::string::npos) << shown;
  p.Converse(true, 30s);
  EXPECT_EQ(p.Wait(10s), 0);
  EXPECT_TRUE(LogLines().empty()) << ReadFile(log);
  close(held);
  close(master);
}

}  // namespace
