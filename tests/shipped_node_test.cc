// A node with no host, set up from the shipped examples: the real telnet
// client in a 37-row window, connected to the door that
// systemd-socket-activate starts exactly as the shipped service's
// ExecStart= says, and that xinetd starts from the shipped service file.
// The tests run the doors as built, not installed, and as the test's own
// user: in the shipped text the programs' paths, the BBS at /srv/bbs, the
// working directory, the user and the port are put as the test has them,
// and the log goes to a syslog socket of the test's own. systemd's own
// sandbox (the unit's hardening) needs systemd as the service manager and
// is not applied here; systemd-analyze verify checks those lines.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "tests/file_support.h"
#include "tests/loopback.h"
#include "tests/temp_dir.h"
#include "tests/tmux_window.h"
#include "tools/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::UniqueFd;
using testing_support::HaveProgram;
using testing_support::Tmux;

const fs::path kExamples = EXAMPLES_DIR;
constexpr int kRows = 37;
constexpr char kThreeWay[] = "<C>ontinue (default)   <S>top   <B>ackscroll :";

// Every `from` in `text` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The value of the first `key=` line of a unit file.
std::string UnitValue(const std::string& unit, const std::string& key) {
  std::istringstream in(unit);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return "";
}

// A program of the test's own that runs until the test ends it
// (SIGTERM), its standard output and error read through a pipe.
class Daemon {
 public:
  Daemon(const std::vector<std::string>& argv, const fs::path& cwd) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      int none = open("/dev/null", O_RDONLY);
      if (none < 0 || dup2(none, 0) < 0 || dup2(out[1], 1) < 0 || dup2(out[1], 2) < 0 || chdir(cwd.c_str()) != 0) {
        _exit(127);
      }
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    out_ = UniqueFd(out[0]);
  }
  ~Daemon() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  // Reads what it writes until `text` is there; false when the time is up
  // or it ended first.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout = 10s) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (output_.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{out_.get(), POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[4096];
      ssize_t n = read(out_.get(), buf, sizeof buf);
      if (n <= 0) return false;
      output_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  UniqueFd out_;
  std::string output_;
};

// A syslog socket of the test's own: the lines the doors log.
class LogSocket {
 public:
  explicit LogSocket(const fs::path& path) : path_(path) {
    fd_ = UniqueFd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) fd_.Reset();
  }
  const fs::path& path() const { return path_; }
  // Waits until a logged line holds `text`; all lines logged so far.
  std::string WaitFor(const std::string& text, std::chrono::milliseconds timeout = 10s) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (lines_.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{fd_.get(), POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[2048];
      ssize_t n = recv(fd_.get(), buf, sizeof buf, 0);
      if (n > 0) lines_ += std::string(buf, static_cast<size_t>(n)) + "\n";
    }
    return lines_;
  }

 private:
  fs::path path_;
  UniqueFd fd_;
  std::string lines_;
};

enum class Launcher { kSystemd, kXinetd };

class ShippedNodeTest : public ::testing::TestWithParam<Launcher> {
 protected:
  ShippedNodeTest() : log_(dir_.path() / "log.sock") {
    inst_ = samplebbs::BuildFriendlySample(dir_.path() / "bbs", std::time(nullptr));
    work_ = dir_.path() / "work";
    fs::create_directories(work_);
    // An upload area long enough to page and scroll back in 37 rows.
    std::vector<std::string> lines = {" Recent uploads"};
    std::vector<samplebbs::AreaFile> files;
    for (int i = 1; i <= 80; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "L%03d.ZIP", i);
      lines.push_back(std::string(name) + std::string(12 - std::string(name).size(), ' ') + "entry " +
                      std::to_string(i));
      files.push_back({name, 100, std::time(nullptr)});
    }
    fs::path uploads = inst_.files / "uploads";
    fs::remove_all(uploads);
    samplebbs::WriteAreaFiles(uploads, files);
    samplebbs::WriteFilesBbs(uploads, lines);
  }

  // A shipped file with this installation's places.
  std::string Sited(const std::string& text) const {
    std::string t = Replaced(text, "/usr/bin/tolvex", TOLVEX_PATH);
    t = Replaced(t, "/usr/bin/kimbra", KIMBRA_PATH);
    t = Replaced(t, "/srv/bbs", inst_.root.string());
    t = Replaced(t, "/var/lib/tolvex-kimbra", work_.string());
    return Replaced(t, "--log syslog", "--log syslog:" + log_.path().string());
  }

  // The node as the launcher starts it from the shipped files; the port
  // where callers of `program` (tolvex or kimbra) come in.
  uint16_t Start(const std::string& program, const std::string& more_args = "") {
    testing_support::Loopback free_port(AF_INET, testing_support::Loopback::Kind::kBound);
    uint16_t port = free_port.port();
    free_port.Close();
    if (GetParam() == Launcher::kSystemd) {
      std::string unit = Sited(testing_support::ReadFile(kExamples / (program + "@.service")));
      std::vector<std::string> argv = {launcher_, "--inetd", "--accept", "--listen=127.0.0.1:" + std::to_string(port),
                                       "--"};
      for (const std::string& w : Words(UnitValue(unit, "ExecStart") + " " + more_args)) argv.push_back(w);
      fs::path cwd = UnitValue(unit, "WorkingDirectory");
      daemon_ = std::make_unique<Daemon>(argv, cwd);
      EXPECT_TRUE(daemon_->WaitForOutput("Listening on")) << daemon_->output();
      return port;
    }
    std::string conf = Sited(testing_support::ReadFile(kExamples / "tolvex-kimbra.xinetd"));
    const passwd* user = getpwuid(getuid());
    const group* grp = getgrgid(getgid());
    conf = Replaced(conf, "= bbs\n", std::string("= ") + user->pw_name + "\n");
    conf = Replaced(conf, "group\t\t= " + std::string(user->pw_name), std::string("group\t\t= ") + grp->gr_name);
    // Only this program's service, on loopback at the free port.
    std::string service = "service " + program + "\n";
    size_t begin = conf.find(service);
    size_t end = conf.find("}\n", begin);
    std::string block = conf.substr(begin, end + 2 - begin);
    std::string port_line = program == "tolvex" ? "port\t\t= 2323" : "port\t\t= 2324";
    EXPECT_NE(block.find(port_line), std::string::npos) << block;
    // xinetd's lines about the service (its exits) with its own, where
    // the test reads them.
    block = Replaced(block, port_line,
                     "port\t\t= " + std::to_string(port) + "\n\tbind\t\t= 127.0.0.1\n\tlog_type\t= FILE /dev/stderr");
    if (!more_args.empty()) {
      size_t args = block.find("server_args");
      size_t line_end = block.find('\n', args);
      block.insert(line_end, " " + more_args);
    }
    fs::path file = dir_.path() / "xinetd.conf";
    samplebbs::WriteBytes(file, block);
    daemon_ = std::make_unique<Daemon>(std::vector<std::string>{launcher_, "-dontfork", "-f", file.string(), "-filelog",
                                                                "/dev/stderr", "-pidfile",
                                                                (dir_.path() / "xinetd.pid").string()},
                                       dir_.path());
    EXPECT_TRUE(daemon_->WaitForOutput("Started working")) << daemon_->output();
    return port;
  }

  void SetUp() override {
    if (!HaveProgram("tmux") || !HaveProgram("telnet")) GTEST_SKIP() << "needs tmux and inetutils telnet";
    std::string tool = GetParam() == Launcher::kSystemd ? "systemd-socket-activate" : "xinetd";
    launcher_ = HaveProgram(tool) ? tool : "/usr/sbin/" + tool;
    if (!HaveProgram(launcher_)) GTEST_SKIP() << tool << " is not installed (tools/setup installs it)";
  }

  testing_support::TempDir dir_;
  samplebbs::Installation inst_;
  fs::path work_;
  LogSocket log_;
  std::string launcher_;
  std::unique_ptr<Daemon> daemon_;
};

// The row that holds `text`, counted from 0; -1 when none does.
int RowOf(const std::vector<std::string>& rows, const std::string& text) {
  for (size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].find(text) != std::string::npos) return static_cast<int>(r);
  }
  return -1;
}

std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// Keys act as they are typed, each digit shows once, and the pages are
// the caller's 37 rows.
TEST_P(ShippedNodeTest, TolvexForATelnetCaller) {
  uint16_t port = Start("tolvex");
  // The window stays when the client ends, for its last words.
  Tmux tmux("\"telnet 127.0.0.1 " + std::to_string(port) + "; sleep 60\"", 80, kRows);
  ASSERT_TRUE(tmux.WaitFor("Scan how many days back?")) << tmux.ScreenText();
  // The answer as the prompt's row shows it, each key as it is typed.
  auto answer_is = [](const std::string& answer) {
    return [answer](const std::vector<std::string>& rows) {
      int row = RowOf(rows, "days back?");
      return row >= 0 && Trimmed(rows[static_cast<size_t>(row)]).ends_with("days): " + answer);
    };
  };
  tmux.Keys("3");
  EXPECT_TRUE(tmux.WaitUntil(answer_is("3"))) << tmux.ScreenText();
  tmux.Keys("0");
  EXPECT_TRUE(tmux.WaitUntil(answer_is("30"))) << tmux.ScreenText();
  tmux.Key("BSpace");
  EXPECT_TRUE(tmux.WaitUntil(answer_is("3"))) << tmux.ScreenText();
  tmux.Keys("0");
  EXPECT_TRUE(tmux.WaitUntil(answer_is("30"))) << tmux.ScreenText();
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitFor("Continue? [Y/n]:")) << tmux.ScreenText();
  std::vector<std::string> rows = tmux.Screen();
  ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
  EXPECT_EQ(RowOf(rows, "Continue? [Y/n]:"), kRows - 1) << tmux.ScreenText();
  EXPECT_EQ(rows[0].substr(0, 6), "Area: ") << tmux.ScreenText();
  // The caller stops: the door ends, and with it the call.
  tmux.Keys("n");
  EXPECT_TRUE(tmux.WaitFor("Connection closed by foreign host.")) << tmux.ScreenText();
  EXPECT_EQ(RowOf(tmux.Screen(), "Tolvex "), 0) << tmux.ScreenText();
}

// The entry number of a listing row "Lnnn.ZIP ...", -1 for any other.
int EntryOf(const std::string& row) {
  if (row.size() < 8 || row[0] != 'L' || row.substr(4, 4) != ".ZIP") return -1;
  return std::stoi(row.substr(1, 3));
}

// The backscroll page fills the 37 rows: every row above the prompt is the
// next entry of the listing, none left over from the page before.
TEST_P(ShippedNodeTest, KimbraBackscrollForATelnetCaller) {
  uint16_t port = Start("kimbra");
  // The window stays when the client ends, for its last words.
  Tmux tmux("\"telnet 127.0.0.1 " + std::to_string(port) + "; sleep 60\"", 80, kRows);
  ASSERT_TRUE(tmux.WaitFor(kThreeWay)) << tmux.ScreenText();
  EXPECT_EQ(RowOf(tmux.Screen(), kThreeWay), kRows - 1) << tmux.ScreenText();
  // A page is there when its prompt is on the last row and a listing row
  // on the first, one of an entry before `below`.
  auto page_before = [](int below) {
    return [below](const std::vector<std::string>& rows) {
      return RowOf(rows, kThreeWay) == kRows - 1 && EntryOf(rows[0]) > 0 && EntryOf(rows[0]) < below;
    };
  };
  tmux.Keys("C");
  ASSERT_TRUE(tmux.WaitUntil(page_before(INT_MAX))) << tmux.ScreenText();
  int first_of_page_2 = EntryOf(tmux.Screen()[0]);
  tmux.Keys("B");
  ASSERT_TRUE(tmux.WaitUntil(page_before(first_of_page_2))) << tmux.ScreenText();
  std::vector<std::string> rows = tmux.Screen();
  ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
  for (int r = 1; r < kRows - 1; ++r) {
    EXPECT_EQ(EntryOf(rows[static_cast<size_t>(r)]), EntryOf(rows[0]) + r) << "row " << r + 1 << "\n"
                                                                           << tmux.ScreenText();
  }
  EXPECT_EQ(RowOf(rows, kThreeWay), kRows - 1);
  tmux.Keys("S");
  EXPECT_TRUE(tmux.WaitFor("Connection closed by foreign host.")) << tmux.ScreenText();
  EXPECT_EQ(RowOf(tmux.Screen(), "Kimbra "), 0) << tmux.ScreenText();
  EXPECT_FALSE(fs::exists(work_ / "kimbra.$$$"));
}

// A caller's connection read until the door closes it or `until_text`
// has come: all that came.
std::string CallerReads(uint16_t port, const std::string& until_text = "") {
  UniqueFd caller(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(caller.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return "(no connection)";
  std::string got;
  auto until = std::chrono::steady_clock::now() + 10s;
  while (until_text.empty() || got.find(until_text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{caller.get(), POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return got + "(still open)";
    char buf[4096];
    ssize_t n = read(caller.get(), buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// A start that fails puts nothing on the caller's line (under xinetd
// standard error is that line too), and the log says why; a message for
// the sysop never reaches the caller.
TEST_P(ShippedNodeTest, AFailedStartGivesTheCallerNothing) {
  {
    uint16_t port = Start("tolvex", "-d /missing/DOOR32.SYS");
    EXPECT_EQ(CallerReads(port), "");
    EXPECT_NE(log_.WaitFor("not found!").find("#ERROR: /missing/DOOR32.SYS not found!"), std::string::npos);
  }
  {
    uint16_t port = Start("tolvex", "--rows many");
    EXPECT_EQ(CallerReads(port), "");
    if (GetParam() == Launcher::kXinetd) {
      EXPECT_TRUE(daemon_->WaitForOutput("status=64")) << daemon_->output();
    } else {
      EXPECT_TRUE(daemon_->WaitForOutput("--rows: not a number of rows")) << daemon_->output();
    }
  }
  uint16_t port = Start("tolvex", "--log " + (dir_.path() / "missing" / "doors.log").string());
  std::string got = CallerReads(port, "days): ");
  EXPECT_NE(got.find("days): "), std::string::npos) << got;
  EXPECT_EQ(got.find("cannot open log"), std::string::npos) << got;
  if (GetParam() == Launcher::kSystemd) {
    EXPECT_TRUE(daemon_->WaitForOutput("cannot open log")) << daemon_->output();
  }
}

std::string LauncherName(const ::testing::TestParamInfo<Launcher>& info) {
  return info.param == Launcher::kSystemd ? "SystemdSocketActivate" : "Xinetd";
}

INSTANTIATE_TEST_SUITE_P(Launchers, ShippedNodeTest, ::testing::Values(Launcher::kSystemd, Launcher::kXinetd),
                         LauncherName);

}  // namespace
