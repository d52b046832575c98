#include "platform/posix/posix_screen.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/run_time_error.h"

namespace platform {
namespace {

// What a terminal of `columns` receives from the local screen; `clears`
// screen driver's clears follow the bytes.
std::string Through(Cp437Glyphs glyphs, const std::string& bytes, const char* lang, int clears = 0,
                    unsigned short columns = 80) {
  int master, slave;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  termios t;
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = columns;
  ioctl(slave, TIOCSWINSZ, &size);
  setenv("LC_ALL", lang, 1);
  {
    PosixScreen screen(slave, glyphs);
    for (char c : bytes) screen.Write(std::string(1, c));  // as Print writes: a byte at a time
    for (int i = 0; i < clears; ++i) screen.ClearScreen();
    screen.WriteOut();
  }
  unsetenv("LC_ALL");
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(master, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(master);
  close(slave);
  return out;
}

TEST(PosixScreen, Cp437GlyphsOnAUtf8Terminal) {
  EXPECT_EQ(Through(Cp437Glyphs::kTranslate, "\xc9\xcd\xbb \x8e", "C.UTF-8"), "╔═╗ Ä");
  EXPECT_EQ(Through(Cp437Glyphs::kBytesAsTheyAre, "\xc9\xcd", "C.UTF-8"), "\xc9\xcd");
  EXPECT_EQ(Through(Cp437Glyphs::kTranslate, "\xc9\xcd", "C"), "\xc9\xcd");
}

// The caller's clear carries its home already: the terminal gets it once.
// The screen driver's own clear homes too.
TEST(PosixScreen, ClearsHomeTheCursorOnceOnATerminal) {
  EXPECT_EQ(Through(Cp437Glyphs::kTranslate, "a\x1b[2J\x1b[Hb\x1b[2K", "C"), "a\x1b[2J\x1b[Hb\x1b[2K");
  EXPECT_EQ(Through(Cp437Glyphs::kTranslate, "a", "C", 1), "a\x1b[2J\x1b[H");
}

// A wider terminal gets the rows of an 80-column one, glyphs counted as
// one column each; an 80-column one wraps by itself.
TEST(PosixScreen, AWiderTerminalGetsRowsOfEightyColumns) {
  std::string row(80, '\xcd');
  std::string drawn;
  for (int i = 0; i < 80; ++i) drawn += "═";
  EXPECT_EQ(Through(Cp437Glyphs::kTranslate, row + "a", "C.UTF-8", 0, 132), drawn + "\r\na");
  EXPECT_EQ(Through(Cp437Glyphs::kTranslate, row + "a", "C.UTF-8", 0, 80), drawn + "a");
  EXPECT_EQ(Through(Cp437Glyphs::kTranslate, row + "\r\na", "C.UTF-8", 0, 132), drawn + "\r\na");
}

TEST(PosixScreen, RedirectedOutputGetsTheBytesUnchanged) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  setenv("LC_ALL", "C.UTF-8", 1);
  {
    PosixScreen screen(fds[1], Cp437Glyphs::kTranslate);
    screen.Write("\xc9\x1b[2J" + std::string(81, 'a'));
    screen.ClearScreen();  // the screen driver's clear: terminals only
    screen.WriteOut();
    EXPECT_FALSE(screen.Pending());
  }
  unsetenv("LC_ALL");
  char buf[256];
  ssize_t n = read(fds[0], buf, sizeof buf);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "\xc9\x1b[2J" + std::string(81, 'a'));
  close(fds[0]);
  close(fds[1]);
}

// A pipe that nobody reads takes what it has room for; the rest waits, and
// the pipe's own description, which the shell shares, stays blocking.
TEST(PosixScreen, AFullPipeNeverBlocksTheWriter) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int pipe_size = fcntl(fds[1], F_GETPIPE_SZ);
  ASSERT_GT(pipe_size, 0);
  {
    PosixScreen screen(fds[1], Cp437Glyphs::kTranslate);
    EXPECT_GE(screen.poll_fd(), 0);
    screen.Write(std::string(static_cast<size_t>(pipe_size) * 2, 'x'));
    EXPECT_TRUE(screen.Full());
    screen.WriteOut();  // returns: the test would hang otherwise
    EXPECT_TRUE(screen.Pending());
    EXPECT_EQ(fcntl(fds[1], F_GETFL) & O_NONBLOCK, 0);
    // Once read, the screen takes the rest.
    std::string drained;
    char buf[65536];
    while (drained.size() < static_cast<size_t>(pipe_size) * 2) {
      ssize_t n = read(fds[0], buf, sizeof buf);
      ASSERT_GT(n, 0);
      drained.append(buf, static_cast<size_t>(n));
      screen.WriteOut();
    }
    EXPECT_FALSE(screen.Pending());
    EXPECT_EQ(drained, std::string(static_cast<size_t>(pipe_size) * 2, 'x'));
  }
  close(fds[0]);
  close(fds[1]);
}

// The operator's terminal has hung up: its output is dropped, no failure.
TEST(PosixScreen, AHungUpTerminalTakesEverything) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  PosixScreen screen(slave, Cp437Glyphs::kTranslate);
  close(master);
  screen.Write("gone");
  EXPECT_NO_THROW(screen.WriteOut());
  EXPECT_FALSE(screen.Pending());
  screen.Write("still gone");
  EXPECT_NO_THROW(screen.WriteOut());
  EXPECT_FALSE(screen.Pending());
  close(slave);
}

// Any other failure is the write fault it always was.
TEST(PosixScreen, AFullDiskIsAWriteFault) {
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  PosixScreen screen(full, Cp437Glyphs::kTranslate);
  screen.Write("x");
  try {
    screen.WriteOut();
    ADD_FAILURE() << "no failure";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.code, kErrorWriteFault);
  }
  close(full);
}

}  // namespace
}  // namespace platform
