#include "platform/posix/posix_keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace platform {
namespace {

std::string TakeAll(PosixKeyboard& k) {
  std::string keys;
  while (k.HasKey()) keys.push_back(static_cast<char>(k.TakeKey()));
  return keys;
}

// A keyboard that types more than the buffer holds: a look takes in one
// buffer's worth, and the descriptor is not watched again until half the
// buffer has been taken.
TEST(PosixKeyboard, ReadsNoMoreThanItsTypeAhead) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string typed(3 * PosixKeyboard::kTypeAhead + 10, 'a');
  ASSERT_EQ(write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  PosixKeyboard k(fds[0]);
  k.Refresh();
  EXPECT_EQ(k.poll_fd(), -1);  // full
  k.Refresh();
  for (size_t i = 0; i < PosixKeyboard::kTypeAhead / 2; ++i) k.TakeKey();
  EXPECT_EQ(k.poll_fd(), fds[0]);
  EXPECT_EQ(TakeAll(k).size(), PosixKeyboard::kTypeAhead / 2);
  std::string rest;
  for (int i = 0; i < 10 && rest.size() < typed.size() - PosixKeyboard::kTypeAhead; ++i) {
    k.Refresh();
    rest += TakeAll(k);
  }
  EXPECT_EQ(rest.size(), typed.size() - PosixKeyboard::kTypeAhead);
  close(fds[0]);
  close(fds[1]);
}

// The end of input comes after every key typed before it.
TEST(PosixKeyboard, EndsAfterTheKeysTypedBefore) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "xy", 2), 2);
  close(fds[1]);
  PosixKeyboard k(fds[0]);
  k.Refresh();
  k.Refresh();
  EXPECT_FALSE(k.Ended());
  EXPECT_EQ(k.TakeKey(), 'x');
  EXPECT_FALSE(k.Ended());
  EXPECT_EQ(k.TakeKey(), 'y');
  EXPECT_TRUE(k.Ended());
  EXPECT_EQ(k.poll_fd(), -1);
  close(fds[0]);
}

// A cursor key whose sequence the full buffer cut in two still decodes,
// however long the door took to come back for the rest.
TEST(PosixKeyboard, ASequenceCutByAFullBufferIsOneKey) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  PosixKeyboard k(slave);
  std::string typed(PosixKeyboard::kTypeAhead - 1, 'a');
  typed += "\x1b[A";
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  for (int i = 0; i < 200 && !k.HasKey(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    k.Refresh();
  }
  EXPECT_EQ(TakeAll(k), std::string(PosixKeyboard::kTypeAhead - 1, 'a'));
  std::this_thread::sleep_for(std::chrono::milliseconds(80));  // past the gap between a sequence's bytes
  k.Refresh();
  EXPECT_EQ(TakeAll(k), std::string("\0\x48", 2));
  close(master);
  close(slave);
}

// What a poll made by the machine reported is taken in without a poll of
// the keyboard's own; nothing reported, nothing read.
TEST(PosixKeyboard, TakesInWhatAPollReported) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "S", 1), 1);
  PosixKeyboard k(fds[0]);
  k.TakeIn(0);
  EXPECT_FALSE(k.HasKey());
  k.TakeIn(POLLIN);
  ASSERT_TRUE(k.HasKey());
  EXPECT_EQ(k.TakeKey(), 'S');
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace platform
