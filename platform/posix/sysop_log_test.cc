#include "platform/posix/sysop_log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/host_file.h"
#include "tests/file_support.h"
#include "tests/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using Clock = std::chrono::steady_clock;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(text.substr(start, nl - start));
  }
  EXPECT_EQ(start, text.size()) << "the last line has no line feed";
  return out;
}

// The stamp a file line starts with, for a time now.
std::string FileStamp(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t);
  return buf;
}

// An entry of no program and no place: its line is the text alone.
LogEntry Entry(std::string text) { return {LogSeverity::kNotice, {}, {}, std::move(text)}; }

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// A datagram socket bound at a path, as a syslog daemon's is.
class SyslogServer {
 public:
  explicit SyslogServer(const fs::path& path) : path_(path), fd_(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    bound_ = bind(fd_.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~SyslogServer() { unlink(path_.c_str()); }
  bool bound() const { return bound_; }
  // The next message, or nothing within a second.
  std::optional<std::string> Receive() {
    pollfd p{fd_.fd(), POLLIN, 0};
    if (poll(&p, 1, 1000) != 1) return std::nullopt;
    char buf[4096];
    ssize_t n = recv(fd_.fd(), buf, sizeof buf, 0);
    if (n < 0) return std::nullopt;
    return std::string(buf, static_cast<size_t>(n));
  }

 private:
  fs::path path_;
  HostFile fd_;
  bool bound_ = false;
};

struct SysopLogTest : ::testing::Test {
  fs::path LogPath() const { return dir.path() / "doors.log"; }
  testing_support::TempDir dir;
};

TEST_F(SysopLogTest, EachLineHasTheLocalTimeInFront) {
  SysopLog log;
  std::time_t before = std::time(nullptr);
  ASSERT_EQ(log.Open(LogPath().string(), "tolvex"), std::nullopt);
  EXPECT_TRUE(log.IsOpen());
  log.Write(Entry("Jane Caller started"));
  log.Write(Entry("Jane Caller left"));
  std::time_t after = std::time(nullptr);
  auto lines = Lines(ReadFile(LogPath()));
  ASSERT_EQ(lines.size(), 2u);
  std::set<std::string> stamps;
  for (std::time_t t = before; t <= after; ++t) stamps.insert(FileStamp(t));
  const char* texts[] = {"Jane Caller started", "Jane Caller left"};
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_TRUE(std::regex_match(lines[i], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d .*)"))) << lines[i];
    EXPECT_TRUE(stamps.count(lines[i].substr(0, 19))) << lines[i];
    EXPECT_EQ(lines[i].substr(20), texts[i]);
  }
}

// Several sessions append to one log at once: each line is one write,
// so no line is ever broken by another's.
TEST_F(SysopLogTest, LinesOfSessionsWritingAtOnceNeverMix) {
  constexpr int kWriters = 4;
  constexpr int kLinesEach = 400;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SysopLog log;
      if (log.Open(LogPath().string(), "tolvex")) _exit(2);
      std::string text(SysopLog::kMaxLineBytes - 10, static_cast<char>('a' + w));
      for (int i = 0; i < kLinesEach; ++i) log.Write(Entry(text));
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto lines = Lines(ReadFile(LogPath()));
  EXPECT_EQ(lines.size(), static_cast<size_t>(kWriters * kLinesEach));
  for (const auto& line : lines) {
    ASSERT_EQ(line.size(), 20 + SysopLog::kMaxLineBytes - 10) << line.substr(0, 80);
    std::string text = line.substr(20);
    ASSERT_EQ(text, std::string(text.size(), text[0])) << line.substr(0, 80);
  }
}

TEST_F(SysopLogTest, ANewFileIsReadableByTheGroupAloneWhateverTheUmask) {
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    fs::remove(LogPath());
    mode_t old = umask(mask);
    SysopLog log;
    auto reason = log.Open(LogPath().string(), "tolvex");
    umask(old);
    ASSERT_EQ(reason, std::nullopt);
    EXPECT_EQ(ModeOf(LogPath()), SysopLog::kFileMode);
  }
}

TEST_F(SysopLogTest, AnExistingFileIsAppendedToAndKeepsItsMode) {
  {
    std::ofstream out(LogPath(), std::ios::binary);
    out << "2026-01-01 00:00:00 an earlier session\n";
  }
  fs::permissions(LogPath(), fs::perms::owner_read | fs::perms::owner_write);
  SysopLog log;
  ASSERT_EQ(log.Open(LogPath().string(), "kimbra"), std::nullopt);
  log.Write(Entry("this session"));
  auto lines = Lines(ReadFile(LogPath()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "2026-01-01 00:00:00 an earlier session");
  EXPECT_EQ(lines[1].substr(20), "this session");
  EXPECT_EQ(ModeOf(LogPath()), 0600u);
}

// A pipe or a device under the log's name is refused at once: an open of
// a pipe that nobody reads would wait, and a device is no log.
TEST_F(SysopLogTest, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::path link_to_fifo = dir.path() / "link";
  fs::create_symlink(fifo, link_to_fifo);
  fs::path directory = dir.path() / "subdir";
  fs::create_directory(directory);
  struct Case {
    std::string target;
    std::string reason;
  } cases[] = {
      {fifo.string(), "not a regular file"},
      {link_to_fifo.string(), "not a regular file"},
      {"/dev/null", "not a regular file"},
      {directory.string(), "not a regular file"},
      {(dir.path() / "missing" / "doors.log").string(), std::strerror(ENOENT)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto start = Clock::now();
    SysopLog log;
    auto reason = log.Open(c.target, "tolvex");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(reason, c.reason);
    EXPECT_FALSE(log.IsOpen());
    log.Write(Entry("goes nowhere"));  // and does not fail
  }
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

// A name that the BBS user can plant: a link to a file the door must not
// write (as root, any file), a second name of such a file, or a file of
// the user's own that root would append to.
TEST_F(SysopLogTest, ALinkOrAFileOfAnotherIsRefusedAndLeftAsItWas) {
  fs::path precious = dir.path() / "precious";
  {
    std::ofstream out(precious, std::ios::binary);
    out << "root's own\n";
  }
  fs::path link = dir.path() / "link.log";
  fs::create_symlink(precious, link);
  fs::path dangling = dir.path() / "dangling.log";
  fs::create_symlink(dir.path() / "nowhere", dangling);
  fs::path hard = dir.path() / "hard.log";
  fs::create_hard_link(precious, hard);
  fs::path users = dir.path() / "users.log";
  { std::ofstream out(users, std::ios::binary); }
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(users.c_str(), 65534, 65534), 0);
  }
  struct Case {
    fs::path target;
    std::string reason;
  } cases[] = {
      {link, "not a regular file"},
      {dangling, "not a regular file"},
      {hard, "a file of 2 links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    SysopLog log;
    EXPECT_EQ(log.Open(c.target.string(), "tolvex"), c.reason);
    EXPECT_FALSE(log.IsOpen());
    log.Write(Entry("goes nowhere"));
  }
  EXPECT_EQ(ReadFile(precious), "root's own\n");
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
  SysopLog log;
  auto reason = log.Open(users.string(), "tolvex");
  if (root) {
    EXPECT_EQ(reason, "not owned by root");
  } else {
    EXPECT_EQ(reason, std::nullopt);  // the door's own user's file
  }
}

// A full disk cuts a line short: the session writes no more lines, even
// when room is made, and the next session starts its first line on a line
// of its own. The short write is a child's, under a file size limit.
TEST_F(SysopLogTest, ALineCutShortEndsTheSessionsLinesAndTheNextStartsAfreshLine) {
  const std::string earlier = "2026-01-01 00:00:00 an earlier session\n";
  {
    std::ofstream out(LogPath(), std::ios::binary);
    out << earlier;
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    SysopLog log;
    if (log.Open(LogPath().string(), "tolvex")) _exit(2);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    rlimit tight = limit;
    tight.rlim_cur = earlier.size() + 10;
    setrlimit(RLIMIT_FSIZE, &tight);
    log.Write(Entry("cut short by the full disk"));
    setrlimit(RLIMIT_FSIZE, &limit);
    log.Write(Entry("after room was made"));
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string torn = ReadFile(LogPath());
  ASSERT_EQ(torn.size(), earlier.size() + 10);
  EXPECT_EQ(torn.find("after room was made"), std::string::npos);
  SysopLog next;
  ASSERT_EQ(next.Open(LogPath().string(), "tolvex"), std::nullopt);
  next.Write(Entry("the next session"));
  next.Write(Entry("and its second line"));
  std::string text = ReadFile(LogPath());
  ASSERT_EQ(text.substr(0, torn.size()), torn);
  auto lines = Lines(text.substr(torn.size() + 1));
  EXPECT_EQ(text[torn.size()], '\n');
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(20), "the next session");
  EXPECT_EQ(lines[1].substr(20), "and its second line");
}

TEST_F(SysopLogTest, ControlCharactersCannotForgeALineAndLongLinesAreCut) {
  struct Case {
    std::string line;
    std::string written;
  } cases[] = {
      {"Jane\n2026-01-01 00:00:00 sysop logged in", "Jane?2026-01-01 00:00:00 sysop logged in"},
      {std::string("a\rb\x1b[2Jc\x7f"
                   "d\0e\tf",
                   14),
       "a?b?[2Jc?d?e?f"},
      // C1 controls, in UTF-8 or on their own, as well.
      {"caf\xc3\xa9 \x80\xff \xc2\x9b[2J\xe2\x82\xac", "caf\xc3\xa9 ?\xff ?[2J\xe2\x82\xac"},
      {std::string(3000, 'x'), std::string(SysopLog::kMaxLineBytes, 'x')},
  };
  SysopLog log;
  ASSERT_EQ(log.Open(LogPath().string(), "tolvex"), std::nullopt);
  for (const auto& c : cases) log.Write(Entry(c.line));
  auto lines = Lines(ReadFile(LogPath()));
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].substr(20), cases[i].written);
}

struct SyslogTest : SysopLogTest {
  fs::path SocketPath() const { return dir.path() / "log.sock"; }
  std::string Target() const { return "syslog:" + SocketPath().string(); }
  // A message as the log sends it: user.notice, the time, the program and
  // its process, the text; no line feed.
  static std::regex Message(const std::string& program, const std::string& text) {
    return std::regex("<13>(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\\d \\d\\d:\\d\\d:\\d\\d " +
                      program + "\\[" + std::to_string(getpid()) + "\\]: " + text);
  }
  // The next message the server gets is `text` from `program`.
  static void ExpectNext(SyslogServer& server, const std::string& program, const std::string& text) {
    auto got = server.Receive();
    ASSERT_TRUE(got) << "nothing came for " << text;
    EXPECT_TRUE(std::regex_match(*got, Message(program, text))) << *got;
  }
};

TEST_F(SyslogTest, AMessageCarriesThePriorityTheProgramItsProcessAndTheText) {
  SyslogServer server(SocketPath());
  ASSERT_TRUE(server.bound());
  SysopLog log;
  ASSERT_EQ(log.Open(Target(), "tolvex"), std::nullopt);
  log.Write(Entry("Jane Caller started"));
  log.Write(Entry("Jane\nforged: line"));
  ExpectNext(server, "tolvex", "Jane Caller started");
  ExpectNext(server, "tolvex", "Jane\\?forged: line");
}

// Each severity has its syslog priority (facility user); the message
// leaves the program's name to the tag, while a file's line keeps it, since
// both doors and every node may share one file.
TEST_F(SyslogTest, EachSeverityHasItsPriorityAndTheProgramIsNamedOnce) {
  struct Case {
    LogSeverity severity;
    const char* priority;
  } cases[] = {
      {LogSeverity::kError, "<11>"},
      {LogSeverity::kWarning, "<12>"},
      {LogSeverity::kNotice, "<13>"},
      {LogSeverity::kInfo, "<14>"},
  };
  SyslogServer server(SocketPath());
  ASSERT_TRUE(server.bound());
  SysopLog syslog;
  ASSERT_EQ(syslog.Open(Target(), "tolvex"), std::nullopt);
  SysopLog file;
  ASSERT_EQ(file.Open(LogPath().string(), "tolvex"), std::nullopt);
  for (const Case& c : cases) {
    LogEntry entry{c.severity, "tolvex", "/srv/bbs/node1/", "lost carrier"};
    syslog.Write(entry);
    file.Write(entry);
    auto got = server.Receive();
    ASSERT_TRUE(got) << c.priority;
    EXPECT_TRUE(got->starts_with(c.priority)) << *got;
    EXPECT_TRUE(got->ends_with(" tolvex[" + std::to_string(getpid()) + "]: /srv/bbs/node1/: lost carrier")) << *got;
  }
  // A machine's own entry has no place.
  file.Write({LogSeverity::kWarning, "tolvex", {}, "the copy stopped"});
  auto lines = Lines(ReadFile(LogPath()));
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(lines[i].substr(20), "tolvex /srv/bbs/node1/: lost carrier");
  EXPECT_EQ(lines.back().substr(20), "tolvex: the copy stopped");
}

// A syslog that restarts leaves a dead socket behind and binds a new one
// under the name: the log finds the new one, whether a line was lost while
// nobody was there or the restart fell between two lines.
TEST_F(SyslogTest, ASyslogThatRestartsGetsTheLinesAfter) {
  for (bool line_while_away : {true, false}) {
    SCOPED_TRACE(line_while_away ? "a line while away" : "between two lines");
    SysopLog log;
    {
      SyslogServer server(SocketPath());
      ASSERT_TRUE(server.bound());
      ASSERT_EQ(log.Open(Target(), "kimbra"), std::nullopt);
      log.Write(Entry("one"));
      ExpectNext(server, "kimbra", "one");
    }
    if (line_while_away) log.Write(Entry("lost while nobody is there"));
    SyslogServer again(SocketPath());
    ASSERT_TRUE(again.bound());
    log.Write(Entry("two"));
    ExpectNext(again, "kimbra", "two");
  }
}

TEST_F(SyslogTest, ASyslogNotThereAtTheStartGetsTheLinesOnceItIs) {
  SysopLog log;
  ASSERT_EQ(log.Open(Target(), "tolvex"), std::nullopt);
  EXPECT_TRUE(log.IsOpen());
  EXPECT_EQ(log.notice(), "no syslog listens at '" + SocketPath().string() +
                              "' (No such file or directory); each line tries it again");
  log.Write(Entry("lost"));
  SyslogServer server(SocketPath());
  ASSERT_TRUE(server.bound());
  log.Write(Entry("kept"));
  ExpectNext(server, "tolvex", "kept");
}

// A syslog that reads nothing fills its socket; the log then drops lines
// instead of holding the door. The lines are written by a child, which
// an alarm ends should a send wait after all.
TEST_F(SyslogTest, ASyslogThatTakesNothingNeverHoldsTheDoor) {
  constexpr unsigned kAlarmSeconds = 10;
  SyslogServer server(SocketPath());
  ASSERT_TRUE(server.bound());
  auto start = Clock::now();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(kAlarmSeconds);
    SysopLog log;
    if (log.Open(Target(), "tolvex")) _exit(2);
    for (int i = 0; i < 5000; ++i) log.Write(Entry(std::string(900, 'x')));
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  auto took = Clock::now() - start;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writes were held";
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_TRUE(server.Receive());
}

TEST_F(SyslogTest, ASocketThatCannotBeNamedIsNoLog) {
  struct Case {
    std::string target;
    std::string reason;
  } cases[] = {
      {"syslog:", "no socket named"},
      {"syslog:/" + std::string(200, 'x'), "socket path too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    SysopLog log;
    EXPECT_EQ(log.Open(c.target, "tolvex"), c.reason);
    EXPECT_FALSE(log.IsOpen());
  }
}

// "syslogs" and "syslog.txt" are files, not the syslog.
TEST_F(SyslogTest, ANameThatOnlyStartsWithSyslogIsAFile) {
  fs::path was = fs::current_path();
  fs::current_path(dir.path());
  for (const char* name : {"syslogs", "syslog.txt"}) {
    SysopLog log;
    EXPECT_EQ(log.Open(name, "tolvex"), std::nullopt) << name;
    log.Write(Entry("in a file"));
    EXPECT_EQ(Lines(ReadFile(dir.path() / name)).size(), 1u) << name;
  }
  fs::current_path(was);
}

}  // namespace
}  // namespace platform
