// The machine's sysop's log and callers' state, as its start names them.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "platform/posix/host_file.h"
#include "platform/posix/posix_machine.h"
#include "platform/posix/state_directory.h"
#include "tests/file_support.h"
#include "tests/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;

// Runs each test's machine in a forked child and judges it from the parent by exit code, standard
// error and whatever file or datagram it left behind. StartOf builds the start, RunMachine forks
// and collects, ExitCode decodes the wait status. A body runs in the child's copy of memory, so it
// can report only through its return value, where 0 means as expected; a gtest expectation failing
// inside it would not reach the parent.
struct MachineRun {
  int status = -1;
  pid_t pid = -1;
  std::string standard_error;
};

// Runs `body` on a machine made from `start` in a child whose standard
// input and output are /dev/null; what it wrote to standard error and its
// exit status (the body's result) come back.
MachineRun RunMachine(PosixMachine::Start start, const std::function<int(Machine&)>& body) {
  MachineRun run;
  int err[2];
  if (pipe(err) != 0) return run;
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(err[0]);
    int code;
    {
      PosixMachine machine(std::move(start));
      code = body(machine);
    }
    // Not exit: the child holds copies of the test runner's atexit handlers and stdio buffers, and
    // these must not run or be flushed a second time.
    _exit(code);
  }
  // While the parent holds this end open, the read loop below never sees end of file.
  close(err[1]);
  HostFile from_child(err[0]);
  char buf[512];
  for (ssize_t n; (n = from_child.Read(buf, sizeof buf)) > 0;) run.standard_error.append(buf, static_cast<size_t>(n));
  // Waiting comes after draining: a child blocked on a full pipe would never exit.
  waitpid(child, &run.status, 0);
  run.pid = child;
  return run;
}

// A child ended by a signal gives -1, which no exit status (0 to 255) can equal.
int ExitCode(const MachineRun& run) { return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1; }

PosixMachine::Start StartOf(std::string log, std::string state_directory) {
  // The tests expect "tolvex" in messages, so the directory part of the first argument must be
  // dropped.
  return {{"/usr/local/bin/tolvex", "-x"}, {}, std::move(log), std::move(state_directory)};
}

struct PosixMachineLogTest : ::testing::Test {
  testing_support::TempDir dir;
};

TEST_F(PosixMachineLogTest, TheNamedLogGetsTheSessionsLines) {
  fs::path log = dir.path() / "doors.log";
  MachineRun run = RunMachine(StartOf(log.string(), ""), [](Machine& m) {
    m.LogForSysop({LogSeverity::kNotice, {}, {}, "Jane Caller: 3 new files"});
    m.LogForSysop({LogSeverity::kNotice, {}, {}, "Jane Caller: left"});
    return 0;
  });
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_EQ(run.standard_error, "");
  // The whole file must match, so an extra line fails too. A stamp such as "2026-12-21 08:30:00"
  // has 10 + 1 + 8 = 19 characters.
  EXPECT_TRUE(std::regex_match(ReadFile(log), std::regex("[0-9: -]{19} Jane Caller: 3 new files\n"
                                                         "[0-9: -]{19} Jane Caller: left\n")))
      << ReadFile(log);
}

TEST_F(PosixMachineLogTest, TheNamedSyslogGetsTheLinesUnderTheProgramsName) {
  fs::path socket_path = dir.path() / "log.sock";
  // Bound before the child starts, the socket queues the datagram, which can still be read after
  // the child has gone.
  HostFile server(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(server.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  MachineRun run = RunMachine(StartOf("syslog:" + socket_path.string(), ""), [](Machine& m) {
    m.LogForSysop({LogSeverity::kNotice, {}, {}, "Jane Caller: left"});
    return 0;
  });
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_EQ(run.standard_error, "");
  pollfd p{server.fd(), POLLIN, 0};
  // A datagram that never came fails here after a second instead of hanging in recv.
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  char buf[2048];
  ssize_t n = recv(server.fd(), buf, sizeof buf, 0);
  ASSERT_GT(n, 0);
  std::string got(buf, static_cast<size_t>(n));
  // 13 is syslog's user facility (1) times 8 plus notice (5). The bracketed pid is the child's,
  // which is why MachineRun carries it.
  EXPECT_TRUE(std::regex_match(got, std::regex("<13>[A-Z][a-z]{2} [ 123][0-9] [0-9:]{8} tolvex\\[" +
                                               std::to_string(run.pid) + "\\]: Jane Caller: left")))
      << got;
}

// A log that cannot be opened is told once, on standard error; the
// session goes on without it.
TEST_F(PosixMachineLogTest, ALogThatCannotBeOpenedIsOneLineOnStandardError) {
  // With no reader, a plain blocking open of a FIFO for writing would hang.
  fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string target;
    std::string reason;
  } cases[] = {
      {(dir.path() / "missing" / "doors.log").string(), std::strerror(ENOENT)},
      {fifo.string(), "not a regular file"},
      {"syslog:", "no socket named"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    MachineRun run = RunMachine(StartOf(c.target, dir.path().string()), [](Machine& m) {
      m.LogForSysop({LogSeverity::kNotice, {}, {}, "goes nowhere"});
      return m.WriteState("Jane", "still kept") && m.ReadState("Jane") == "still kept" ? 0 : 1;
    });
    EXPECT_EQ(ExitCode(run), 0);
    // Exact equality also shows that the LogForSysop call adds no second complaint.
    EXPECT_EQ(run.standard_error, "tolvex: cannot open log '" + c.target + "': " + c.reason + "\n");
  }
}

TEST_F(PosixMachineLogTest, NoLogNamedWritesNothingAnywhere) {
  fs::path was = fs::current_path();
  // The child inherits this directory, so a log created under a relative name would show up in the
  // emptiness check.
  fs::current_path(dir.path());
  MachineRun run = RunMachine(StartOf("", ""), [](Machine& m) {
    m.LogForSysop({LogSeverity::kNotice, {}, {}, "nowhere"});
    return 0;
  });
  fs::current_path(was);
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_EQ(run.standard_error, "");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(PosixMachineLogTest, StateIsKeptInTheNamedDirectoryAlone) {
  struct Case {
    const char* what;
    std::string directory;
    bool kept;  // WriteState's answer
    // Separate from kept: with no directory named, WriteState answers true although nothing can be
    // read back.
    bool reads_back;
  } cases[] = {
      {"a directory", dir.path().string(), true, true},
      {"a missing directory", (dir.path() / "typo").string(), false, false},
      {"none named", "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MachineRun run = RunMachine(StartOf("", c.directory), [&](Machine& m) {
      bool kept = m.WriteState("Jane Caller", "new-since=2026-12-21");
      bool reads_back = m.ReadState("Jane Caller") == "new-since=2026-12-21";
      // Bit 1 marks a wrong WriteState answer, bit 2 a wrong read, so an exit code of 3 means
      // both.
      return (kept == c.kept ? 0 : 1) | (reads_back == c.reads_back ? 0 : 2);
    });
    EXPECT_EQ(ExitCode(run), 0);
    EXPECT_EQ(run.standard_error, "");
  }
  EXPECT_TRUE(fs::exists(dir.path() / StateDirectory::FileName("Jane Caller")));
  // The failed write must not have created the mistyped directory.
  EXPECT_FALSE(fs::exists(dir.path() / "typo"));
}

}  // namespace
}  // namespace platform
