/*
 * Compares the bytes that leave a PosixScreen with the expected ones, through a raw
 * pseudo-terminal and through a pipe. LC_ALL is set before the screen is made, and the far end is
 * read only once the screen has gone out of scope, as no test calls Flush.
 */
#include "platform/posix_screen.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace platform {
namespace {

// What a terminal receives from the local screen.
std::string Through(Cp437Glyphs glyphs, const std::string& bytes, const char* lang) {
  int master, slave;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  termios t;
  tcgetattr(slave, &t);
  // Raw mode stops the terminal from altering output on its way, such as turning a newline into CR
  // LF.
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  setenv("LC_ALL", lang, 1);
  {
    PosixScreen screen(slave, glyphs);
    for (char c : bytes) screen.Write(std::string(1, c));  // as Print writes: a byte at a time
  }
  unsetenv("LC_ALL");
  // The slave is still open, so a blocking read would wait for more once the bytes are taken; this
  // way it returns -1 and the loop ends.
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
  // Glyphs need both kTranslate and a UTF-8 locale: with either one lacking, C9 CD arrives as the
  // same two bytes.
  EXPECT_EQ(Through(Cp437Glyphs::kTranslate, "\xc9\xcd\xbb \x8e", "C.UTF-8"), "╔═╗ Ä");
  EXPECT_EQ(Through(Cp437Glyphs::kBytesAsTheyAre, "\xc9\xcd", "C.UTF-8"), "\xc9\xcd");
  EXPECT_EQ(Through(Cp437Glyphs::kTranslate, "\xc9\xcd", "C"), "\xc9\xcd");
}

TEST(PosixScreen, ClearAlsoHomesTheCursorOnATerminal) {
  EXPECT_EQ(Through(Cp437Glyphs::kTranslate, "a\x1b[2Jb\x1b[2K", "C"), "a\x1b[2J\x1b[Hb\x1b[2K");
  // The second ESC starts the match anew, so the clear is still recognised.
  EXPECT_EQ(Through(Cp437Glyphs::kTranslate, "\x1b\x1b[2J", "C"), "\x1b\x1b[2J\x1b[H");
}

TEST(PosixScreen, RedirectedOutputGetsTheBytesUnchanged) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  setenv("LC_ALL", "C.UTF-8", 1);
  {
    PosixScreen screen(fds[1], Cp437Glyphs::kTranslate);
    screen.Write("\xc9\x1b[2J");
    screen.ClearScreen();  // the screen driver's clear: terminals only
  }
  unsetenv("LC_ALL");
  char buf[64];
  ssize_t n = read(fds[0], buf, sizeof buf);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "\xc9\x1b[2J");
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace platform
