/*
 * Forks the given programs, plays the remote caller for each over a socket pair and turns what
 * came back into timings, byte counts and resource use. RunAll makes a Child per Door, starts them
 * in order and then loops in a single thread on poll, handing each ready descriptor to its owner's
 * Serve. Caller bytes go on to Take, which moves the run through its stages: first byte, answer,
 * page prompts or stop key, end marker. Once both descriptors of a child have closed there is
 * nothing left to poll for it, and Finish reaps it and yields its Run.
 */
#include "bench/child_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <stdexcept>

#include "platform/posix/unique_fd.h"

namespace bench {
namespace {

// The three-way page prompt ends so, after colour codes; the key sent is
// followed by the prompt's erase, one of these for each of its columns.
constexpr char kPromptEnd[] = ">ackscroll :";
// Backspace, blank, backspace: three bytes a column, so erasing the 46-column prompt takes 138
// bytes. The size leaves out the terminating NUL.
constexpr char kEraseOne[] = "\x08 \x08";
constexpr size_t kEraseOneSize = sizeof kEraseOne - 1;
constexpr int kPromptWidth = 46;
// A program that has said nothing for this long is taken as hung.
constexpr int kQuietLimitMs = 60000;
constexpr size_t kTailKept = 4096;
// Must stay longer than any text searched for, less one byte, or a match split over two reads is
// lost; the end marker has 28 characters.
constexpr size_t kTailLeft = 64;
constexpr unsigned short kScreenRows = 25;
constexpr unsigned short kScreenColumns = 80;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The peak resident size of a running process. Not the rusage of the
// ended child: that counts the bench's own pages, which the child held
// between fork and exec.
long PeakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  // Zero means the figure could not be read, for instance because the process had already ended.
  return 0;
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

using Fd = platform::UniqueFd;

// One program and the caller the bench plays for it.
class Child {
 public:
  // Keeps a reference, so the Door must outlive the Child. The names are taken here because the
  // program may create its log as soon as it starts.
  explicit Child(const Door& d) : d_(d), answered_(d.answer_after.empty()) {
    if (d_.look_for_logs) before_ = Names(d_.cwd);
  }

  void Start() {
    int sock[2];
    // Close-on-exec keeps programs forked later from holding this socket open, which would delay
    // the end of file that tells the bench this one has ended.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sock) != 0) throw std::runtime_error("socketpair");
    caller_ = Fd(sock[0]);
    Fd door_side(sock[1]);
    Fd slave;
    if (d_.screen == Screen::kTerminal) OpenTerminal(slave);
    r_.started = Clock::now();
    timing_from_ = r_.started;
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) Exec(door_side.get(), slave.get());
  }

  // The descriptors to wait on, and what came of the wait.
  void AddPolls(std::vector<pollfd>& fds) const {
    if (caller_.valid()) fds.push_back({caller_.get(), POLLIN, 0});
    if (screen_.valid()) fds.push_back({screen_.get(), POLLIN, 0});
  }
  void Serve(const pollfd& p, std::vector<char>& buf) {
    if (p.revents == 0) return;
    if (p.fd == screen_.get()) {
      ssize_t n = read(p.fd, buf.data(), buf.size());
      // Reading a terminal whose other side is closed fails rather than returning 0, so an error
      // counts as the end too.
      if (n <= 0) {
        screen_.Reset();
      } else {
        r_.screen_bytes += static_cast<size_t>(n);
      }
      return;
    }
    ssize_t n = read(p.fd, buf.data(), buf.size());
    if (n <= 0) {
      caller_.Reset();
      return;
    }
    Take(std::string_view(buf.data(), static_cast<size_t>(n)), Clock::now());
  }
  Run Finish() {
    // Closing both ends first lets a program still waiting for its caller notice the hang-up;
    // wait4 then blocks until it exits.
    caller_.Reset();
    screen_.Reset();
    int status = 0;
    rusage ru{};
    wait4(pid_, &status, 0, &ru);
    r_.user = static_cast<double>(ru.ru_utime.tv_sec) + static_cast<double>(ru.ru_utime.tv_usec) / 1e6;
    r_.sys = static_cast<double>(ru.ru_stime.tv_sec) + static_cast<double>(ru.ru_stime.tv_usec) / 1e6;
    // A program ended by a signal, as after Kill, reports -1.
    r_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r_;
  }
  void Kill() const { kill(pid_, SIGKILL); }

 private:
  void OpenTerminal(Fd& slave) {
    screen_ = Fd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!screen_.valid() || grantpt(screen_.get()) != 0 || unlockpt(screen_.get()) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    slave = Fd(open(ptsname(screen_.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave.valid()) throw std::runtime_error("cannot open the pseudo-terminal");
    winsize size{};
    size.ws_row = kScreenRows;
    size.ws_col = kScreenColumns;
    ioctl(slave.get(), TIOCSWINSZ, &size);
  }

  [[noreturn]] void Exec(int door_side, int slave) const {
    int null = open("/dev/null", O_RDWR);
    int screen = null;
    if (d_.screen == Screen::kFile) screen = open(d_.screen_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (d_.screen == Screen::kTerminal) screen = slave;
    if (null < 0 || screen < 0) _exit(126);
    dup2(null, 0);
    // The screen is copied to 1 before 3 is overwritten, since its own descriptor may be number 3.
    // Standard error stays the bench's.
    dup2(screen, 1);
    dup2(door_side, 3);
    if (door_side == 3) fcntl(3, F_SETFD, 0);  // dup2 left its close-on-exec
    if (!d_.cores.empty()) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int c : d_.cores) CPU_SET(c, &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
    }
    // Comes after the screen file is opened, so a relative screen_file is resolved from the
    // bench's directory but a relative argv[0] from cwd.
    if (chdir(d_.cwd.c_str()) != 0) _exit(126);
    for (const auto& e : d_.env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const auto& a : d_.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }

  void Send(const char* text) const { (void)!write(caller_.get(), text, std::char_traits<char>::length(text)); }

  void Take(std::string_view bytes, Clock::time_point now) {
    if (r_.bytes == 0 && r_.first_byte == 0) {
      r_.first_byte = Seconds(now - r_.started);
      if (d_.first_byte_only) {
        Kill();
        done_ = true;
      }
    }
    // Later bytes are still read by Serve but not counted, so the program cannot block on a full
    // socket before it exits.
    if (done_) return;
    tail_.append(bytes);
    r_.bytes += bytes.size();
    if (!answered_ && tail_.find(d_.answer_after) != std::string::npos) {
      answered_ = true;
      timing_from_ = now;
      tail_.clear();
      Send("\r");
      return;
    }
    if (d_.pages > 0 && Page(now)) return;
    if (d_.stop_after > 0 && !stop_sent_ && r_.bytes >= d_.stop_after) {
      stop_sent_ = true;
      timing_from_ = Clock::now();
      Send("S");
    }
    size_t at = tail_.find(kMarker);
    if (answered_ && at != std::string::npos) {
      r_.marked = now;
      r_.marker_seen = true;
      r_.seconds = Seconds(now - timing_from_);
      // The tail ends where the count ends, so this takes off the marker and all after it: with
      // 5000 bytes counted, a tail of 100 and the marker at 60, 4960 remain.
      r_.bytes -= tail_.size() - at;
      // Memory and logs are read before the key is sent, because the program may exit on it and
      // its /proc entry would go.
      r_.peak_kb = PeakResidentKb(pid_);
      if (d_.look_for_logs) NoteLogs();
      done_ = true;
      Send("x");
    }
    if (d_.pages == 0 && tail_.size() > kTailKept) tail_.erase(0, tail_.size() - kTailLeft);
  }

  // The caller of 24-line pages: true when the bytes were the pager's.
  bool Page(Clock::time_point now) {
    if (awaiting_erase_) {
      size_t at = 0;
      for (int k = 0; k < kPromptWidth && at != std::string::npos; ++k) {
        at = tail_.find(kEraseOne, at);
        if (at != std::string::npos) at += kEraseOneSize;
      }
      // Waits for one byte beyond the last erase, as that byte's arrival is what gets timed. The
      // tail is kept, so the next call searches again from its start.
      if (at == std::string::npos || tail_.size() == at) return true;
      r_.to_erased.push_back(Seconds(now - sent_));
      awaiting_erase_ = false;
      tail_.erase(0, at);
    }
    if (tail_.find(kPromptEnd) == std::string::npos) return false;
    // The first prompt follows no "C" and gives no time: with pages at 200, the 201st prompt
    // brings the 200th time and is answered "S".
    if (answers_ > 0) r_.to_prompt.push_back(Seconds(now - sent_));
    tail_.clear();
    if (answers_ == d_.pages) {
      done_ = true;
      Send("S");
      return true;
    }
    ++answers_;
    awaiting_erase_ = true;
    sent_ = Clock::now();
    Send("C");
    return true;
  }

  void NoteLogs() {
    for (const auto& name : Names(d_.cwd)) {
      if (before_.count(name) != 0) continue;
      std::error_code ec;
      auto size = fs::file_size(d_.cwd / name, ec);
      r_.logs.push_back(name);
      // A file that vanished since the listing keeps its name in the logs but adds no size.
      if (!ec) r_.log_bytes += static_cast<size_t>(size);
    }
  }

  const Door& d_;
  Run r_;
  pid_t pid_ = -1;
  Fd caller_, screen_;
  std::string tail_;
  bool answered_;
  bool done_ = false;
  bool stop_sent_ = false;
  Clock::time_point timing_from_;
  std::set<std::string> before_;
  int answers_ = 0;
  bool awaiting_erase_ = false;
  Clock::time_point sent_;
};

}  // namespace

std::vector<Run> RunAll(const std::vector<Door>& doors) {
  std::vector<Child> children;
  children.reserve(doors.size());
  for (const auto& d : doors) children.emplace_back(d);
  for (auto& c : children) c.Start();
  std::vector<char> buf(1 << 16);
  std::vector<pollfd> fds;
  std::vector<Child*> owners;
  for (;;) {
    fds.clear();
    owners.clear();
    for (auto& c : children) {
      size_t had = fds.size();
      c.AddPolls(fds);
      // Keeps owners parallel to fds; a child with socket and terminal open appears twice.
      owners.insert(owners.end(), fds.size() - had, &c);
    }
    if (fds.empty()) break;
    int n = poll(fds.data(), fds.size(), kQuietLimitMs);
    if (n < 0 && errno == EINTR) continue;
    // The timeout needs silence from all programs together; one that still talks keeps the others
    // from being killed.
    if (n <= 0) {
      for (auto& c : children) c.Kill();  // hung: what came so far is the result
      break;
    }
    for (size_t i = 0; i < fds.size(); ++i) owners[i]->Serve(fds[i], buf);
  }
  std::vector<Run> runs;
  runs.reserve(children.size());
  for (auto& c : children) runs.push_back(c.Finish());
  return runs;
}

}  // namespace bench
