#include "platform/posix/posix_machine.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/posix/unique_fd.h"
#include "tests/handed_over.h"

namespace platform {
namespace {

// A new pseudo-terminal of `rows` rows (0: one that does not know its size).
struct Terminal {
  explicit Terminal(unsigned short rows) {
    master = UniqueFd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master.valid() || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) return;
    path = ptsname(master.get());
    Resize(rows);
  }
  void Resize(unsigned short rows) const {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = rows == 0 ? 0 : 80;
    ioctl(master.get(), TIOCSWINSZ, &size);
  }
  UniqueFd master;
  std::string path;
};

// Standard output on a terminal while this lives (the local screen of a
// sysop's console); what the test prints meanwhile goes there.
struct OutputOnTerminal {
  explicit OutputOnTerminal(const Terminal& t) {
    std::fflush(stdout);
    saved = UniqueFd(dup(STDOUT_FILENO));
    UniqueFd slave(open(t.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    dup2(slave.get(), STDOUT_FILENO);
  }
  ~OutputOnTerminal() {
    std::fflush(stdout);
    dup2(saved.get(), STDOUT_FILENO);
  }
  UniqueFd saved;
};

bool OpenPort(PosixMachine& m, uint16_t port) {
  Registers r;
  r.set_ah(0x04);
  r.dx = port;
  m.Fossil(r);
  return r.ax == kFossilSignature;
}

PosixMachine::Start Settings(PosixMachine::Settings settings) { return {{"door"}, std::move(settings), "", ""}; }

TEST(PosixMachine, CallerRowsOfTheCallersLine) {
  Terminal caller(0), local(50);
  ASSERT_FALSE(caller.path.empty());
  int pair[2];
  ASSERT_TRUE(testing_support::HandedOverPair(pair));
  UniqueFd door_end(pair[0]), caller_end(pair[1]);
  std::optional<uint16_t> unknown, known, socket, before_the_line;
  bool opened_serial = false, opened_socket = false;
  {
    // The local screen knows its rows; with a caller on a line, they are
    // not the caller's.
    OutputOnTerminal screen(local);
    PosixMachine m(Settings({{"FOSSIL_COM1", caller.path}, {"FOSSIL_COM2", "fd:" + std::to_string(door_end.get())}}));
    before_the_line = m.CallerRows();
    opened_serial = OpenPort(m, 0);
    unknown = m.CallerRows();
    caller.Resize(37);
    known = m.CallerRows();
    opened_socket = OpenPort(m, 1);
    socket = m.CallerRows();
  }
  EXPECT_EQ(before_the_line, 50);  // no line opened yet: a local session
  ASSERT_TRUE(opened_serial);
  EXPECT_EQ(unknown, std::nullopt);
  EXPECT_EQ(known, 37);
  ASSERT_TRUE(opened_socket);
  EXPECT_EQ(socket, std::nullopt);
}

TEST(PosixMachine, CallerRowsOfALocalSession) {
  Terminal local(42);
  ASSERT_FALSE(local.path.empty());
  std::optional<uint16_t> rows, unknown;
  {
    OutputOnTerminal screen(local);
    PosixMachine m(Settings({}));
    rows = m.CallerRows();
    local.Resize(0);
    unknown = m.CallerRows();
  }
  EXPECT_EQ(rows, 42);
  EXPECT_EQ(unknown, std::nullopt);
  // Standard output that is no terminal (a pipe under the test runner,
  // say) has no rows.
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  UniqueFd read_end(pipe_fds[0]), write_end(pipe_fds[1]);
  std::fflush(stdout);
  UniqueFd saved(dup(STDOUT_FILENO));
  dup2(write_end.get(), STDOUT_FILENO);
  {
    PosixMachine m(Settings({}));
    rows = m.CallerRows();
  }
  dup2(saved.get(), STDOUT_FILENO);
  EXPECT_EQ(rows, std::nullopt);
}

}  // namespace
}  // namespace platform
