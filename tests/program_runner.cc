/*
 * Starts a program on pipes, sockets or pseudo-terminals, plays its local user and its remote
 * caller, and records what it writes and how it ends. The constructor wires the descriptors and
 * forks; after that, output is taken in only while one of the waiting calls runs, mostly through
 * Pump, which appends to the two output strings that the searches read. A test that waits for
 * nothing therefore leaves the program's output in the kernel's buffers. The child is reaped in
 * Wait, Converse or the destructor, and a set exit_code_ means that its process number must not be
 * signalled or waited for again. The free functions prepare options for such a run, and RunTool
 * handles plain tools without the class.
 */
#include "tests/program_runner.h"

#include "tests/text_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace testing_support {

namespace {

// The exit code a shell would give for a wait status.
int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// A new pseudo-terminal: its master and its slave.
std::pair<int, int> OpenPseudoTerminal() {
  // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal, and O_CLOEXEC
  // keeps programs started meanwhile by other threads from holding it open.
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("pty");
  char slave[64];  // ptsname_r: runs may start on several threads at once
  if (ptsname_r(master, slave, sizeof slave) != 0) throw std::runtime_error("ptsname");
  return {master, open(slave, O_RDWR | O_NOCTTY | O_CLOEXEC)};
}

// The child's part as a shell with job control runs a job: the door goes
// on in a new process group that it makes the terminal's foreground, and
// this process, the session's leader, waits for it and ends with its exit
// code. Never returns in the leader.
void RunAsJob(int terminal, int report) {
  // Only the new job returns from here, so the rest of the constructor's child branch runs one
  // process further down than without job control.
  pid_t job = fork();
  if (job == 0) {
    // Both sides of the fork call setpgid, here and in the leader, so the group exists whichever
    // of them runs first.
    setpgid(0, 0);
    // A process outside the foreground may hand the terminal over only
    // with SIGTTOU ignored.
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(terminal, getpid());
    // An ignored signal stays ignored across exec, so the default must be back before the door's
    // program starts.
    signal(SIGTTOU, SIG_DFL);
    return;
  }
  if (job < 0) _exit(127);
  setpgid(job, job);
  // The leader outlives the door's signals and the terminal's hang-up, so
  // that its exit code is the door's.
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGTSTP, SIGTTOU, SIGTTIN}) signal(sig, SIG_IGN);
  // The constructor blocks until it reads this number. Should it get none, door_pid_ stays the
  // leader's.
  [[maybe_unused]] ssize_t n = write(report, &job, sizeof job);
  // It holds none of the door's descriptors: the caller's line, say, ends
  // with the door.
  for (int fd = 0; fd < 1024; ++fd) close(fd);
  int status = 0;
  // Without WUNTRACED a stopped job does not end this wait; only an exit or a death by signal
  // does.
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  // A door killed by signal 9 gives 128 + 9 = 137 here. The leader then exits normally with 137,
  // so Wait reports the same number with or without job control.
  _exit(ExitCodeOf(status));
}

}  // namespace

// Makes the descriptors, forks the feeder if there is one, then the door, and finally closes the
// parent's copies of the door's ends. Those closes matter: while the parent held out[1] or a
// slave, reading the other side would never report the end of the output.
RunningProgram::RunningProgram(const ProgramOptions& o) {
  // sock[0] is the test's end and sock[1] the door's. Both stay -1 when there is no socket, and
  // the code below tests for that.
  int in[2], out[2], sock[2] = {o.peer_fd, o.door_fd};
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if ((o.remote_socket || o.stdio_socket) && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sock) != 0) {
    throw std::runtime_error("socketpair");
  }
  int pty_master = -1, pty_slave = -1;
  if (o.stdio_pty) std::tie(pty_master, pty_slave) = OpenPseudoTerminal();
  // The size is set before the fork, so the door finds it at its first look.
  if (o.stdio_pty && o.stdio_rows > 0) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(o.stdio_rows);
    size.ws_col = 80;
    ioctl(pty_slave, TIOCSWINSZ, &size);
  }
  int local_master = -1, local_slave = -1;
  if (o.local_pty) {
    std::tie(local_master, local_slave) = OpenPseudoTerminal();
    if (o.local_columns > 0) {
      winsize size{};
      size.ws_row = 25;
      size.ws_col = static_cast<unsigned short>(o.local_columns);
      ioctl(local_slave, TIOCSWINSZ, &size);
    }
  }
  // Standard input fed by a program of its own, which the runner ends.
  int feed[2] = {-1, -1};
  if (!o.stdin_command.empty()) {
    if (pipe2(feed, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    stdin_feeder_ = fork();
    if (stdin_feeder_ == 0) {
      // A copy made by dup2 is not close-on-exec, while the pipe's own two descriptors are. The
      // shell thus keeps only its standard output, and no stray reading end hides the door's exit
      // from it.
      dup2(feed[1], 1);
      execl("/bin/sh", "sh", "-c", o.stdin_command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // With this copy gone, the door sees the end of its input once the command has finished
    // writing.
    close(feed[1]);
  }
  std::string setting = o.fossil_setting;
  if (setting.empty() && sock[1] >= 0 && !o.stdio_socket) setting = "fd:3";
  // Under job control the door's number comes from the session leader.
  int report[2] = {-1, -1};
  if (o.local_pty && o.job_control && pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // A pipe's or a socket's buffer holds a few keys; the door reads them.
  auto type_ahead = [](int fd, const std::string& keys) {
    // A short write throws as well, so no door starts with only part of its keys. Nobody reads
    // yet, so the keys must fit into the buffer or this write blocks.
    if (fd >= 0 && !keys.empty() && write(fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("type-ahead");
    }
  };
  type_ahead(in[1], o.typed_ahead_local);
  type_ahead(sock[0], o.typed_ahead_remote);
  pid_ = fork();
  if (pid_ == 0) {
    if (o.local_pty) {
      // The terminal becomes the door's controlling terminal, as the
      // operator's is.
      setsid();
      // Only a session leader without a controlling terminal can take one, which is why setsid
      // comes first. The slave was opened with O_NOCTTY, so it has not been taken before this
      // call.
      ioctl(local_slave, TIOCSCTTY, 0);
    }
    if (o.local_pty && o.job_control) RunAsJob(local_slave, report[1]);
    // Later choices win: stdin_path replaces whatever is picked here, and the output of
    // stdin_command replaces both.
    int stdin_src = o.stdio_pty ? pty_slave : o.stdio_socket ? sock[1] : o.local_pty ? local_slave : in[0];
    if (!o.stdin_path.empty()) stdin_src = open(o.stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (feed[0] >= 0) stdin_src = feed[0];
    dup2(stdin_src, 0);
    int stdout_dst = o.stdio_pty ? pty_slave : o.stdio_socket ? sock[1] : o.local_pty ? local_slave : out[1];
    // There is no O_CREAT, so the path must already exist, as a device does; stderr_path below is
    // created or emptied instead.
    if (!o.stdout_path.empty()) stdout_dst = open(o.stdout_path.c_str(), O_WRONLY | O_CLOEXEC);
    dup2(stdout_dst, 1);
    if (!o.stderr_path.empty()) {
      int err = open(o.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (err >= 0) dup2(err, 2);
    }
    // Standard error on the caller's line: before fd 3 is taken.
    if (o.stderr_to_caller) dup2(o.stdio_pty ? pty_slave : sock[1], 2);
    // As the host's shell hands them over: inherited, so not close-on-exec
    // (dup2 onto itself would leave the flag). Each goes to a high number
    // first, so that none overwrites another before it is moved.
    std::vector<int> handed;
    bool socket_on_3 = sock[1] >= 0 && !o.stdio_socket;
    if (socket_on_3) handed.push_back(fcntl(sock[1], F_DUPFD_CLOEXEC, 100));
    for (int fd : o.more_fds) handed.push_back(fcntl(fd, F_DUPFD_CLOEXEC, 100));
    int first = socket_on_3 ? 3 : 4;
    // With a socket and two more_fds, the copies might be 100, 101 and 102 and become 3, 4 and 5.
    // Without a socket the numbering starts at 4, so more_fds keep their numbers either way. The
    // high copies close at exec.
    for (size_t k = 0; k < handed.size(); ++k) dup2(handed[k], first + static_cast<int>(k));
    if (o.close_stdin) close(0);
    if (o.close_stdout) close(1);
    if (o.address_space_limit != 0) {
      // Soft and hard limit are equal, here and below, so a door without privileges cannot raise
      // them again.
      rlimit lim{o.address_space_limit, o.address_space_limit};
      setrlimit(RLIMIT_AS, &lim);
    }
    // This must follow the moves above: under a limit of 100 or less, F_DUPFD_CLOEXEC could not
    // hand out a number from 100 up.
    if (o.open_files_limit != 0) {
      rlimit lim{o.open_files_limit, o.open_files_limit};
      setrlimit(RLIMIT_NOFILE, &lim);
    }
    if (o.file_size_limit != 0) {
      // The default action would kill the door. Ignoring the signal lasts across exec and turns
      // the failure into EFBIG from write.
      signal(SIGXFSZ, SIG_IGN);
      rlimit lim{o.file_size_limit, o.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    // The directory is entered before the user changes, so with the test's rights. The exit codes
    // tell the failed step: 126 for this one, 125 for the ids, 127 for exec.
    if (chdir(o.cwd.c_str()) != 0) _exit(126);
    if (o.run_as >= 0) {
      auto id = static_cast<uid_t>(o.run_as);
      // The user id goes last, because a process that has given up root may no longer change its
      // groups.
      if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(125);
    }
    if (o.clean_environment) {
      clearenv();
      // Drops the "fd:3" default chosen above, so that only an explicit fossil_setting is put into
      // the emptied environment.
      setting = o.fossil_setting;
    }
    for (const auto& [k, v] : o.env) setenv(k.c_str(), v.c_str(), 1);
    // Set after `env`, so a non-empty setting wins over an entry of the same name there.
    if (!setting.empty()) setenv("FOSSIL_COM1", setting.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(o.program.c_str()));
    for (const auto& a : o.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A relative program path is looked up from `cwd`, since chdir has already happened.
    execv(o.program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (feed[0] >= 0) close(feed[0]);
  door_pid_ = pid_;
  if (report[0] >= 0) {
    // Must come before the read: if the leader fails to fork, the read ends only because no
    // writing end is left, and door_pid_ then stays pid_.
    close(report[1]);
    pid_t job = -1;
    if (read(report[0], &job, sizeof job) == static_cast<ssize_t>(sizeof job)) door_pid_ = job;
    close(report[0]);
  }
  // Keys go into the pipe only when it is the door's standard input.
  bool stdin_is_pipe =
      !o.stdio_pty && !o.stdio_socket && !o.local_pty && o.stdin_path.empty() && feed[0] < 0 && !o.close_stdin;
  stdin_fd_ = in[1];
  if (!stdin_is_pipe) {
    close(stdin_fd_);
    stdin_fd_ = -1;
  }
  keys_to_terminal_ = o.local_pty && o.stdin_path.empty() && feed[0] < 0 && !o.close_stdin;
  stdout_fd_ = out[0];
  if (o.local_pty) {
    close(local_slave);
    close(stdout_fd_);
    // The master serves both ways: Pump reads the screen from it and SendLocal types on it.
    // Closing stdout_fd_ therefore hangs up the whole terminal.
    stdout_fd_ = local_master;
    local_pty_ = true;
  }
  if (sock[1] >= 0) close(sock[1]);
  remote_fd_ = sock[0];
  caller_listener_ = o.caller_listener;
  if (o.stdio_pty) {
    close(pty_slave);
    remote_fd_ = pty_master;
  }
}

RunningProgram::~RunningProgram() {
  // Once the exit code is known the number may belong to another process, so nothing is killed
  // then. Under job control the door is killed first, as killing its leader alone need not end it.
  if (!exit_code_ && pid_ > 0) {
    if (door_pid_ != pid_) kill(door_pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (stdin_feeder_ > 0) {
    kill(stdin_feeder_, SIGKILL);
    waitpid(stdin_feeder_, nullptr, 0);
  }
  for (int fd : {stdin_fd_, stdout_fd_, remote_fd_, caller_listener_}) {
    if (fd >= 0) close(fd);
  }
}

// Waits in steps of 10 ms and pumps in between, so that a door which writes much before it
// connects is not stuck on a full pipe. The listener stays the caller's to close; an earlier line
// is replaced.
bool RunningProgram::AcceptRemote(int listener, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    pollfd fd{listener, POLLIN, 0};
    if (poll(&fd, 1, 10) == 1) {
      int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (caller < 0) return false;
      if (remote_fd_ >= 0) close(remote_fd_);
      remote_fd_ = caller;
      return true;
    }
    Pump(0);
  }
  return false;
}

void RunningProgram::SendLocal(const std::string& keys) {
  int fd = keys_to_terminal_ ? stdout_fd_ : stdin_fd_;
  if (fd < 0 || keys.empty()) return;
  // Keys for a door that has ended go nowhere: the broken pipe's signal,
  // which would end the test, is taken back.
  sigset_t pipe_signal, old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // The mask changes for this thread only, which suffices because a write raises SIGPIPE in the
  // thread that made it.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  if (write(fd, keys.data(), keys.size()) < 0 && errno == EPIPE) {
    timespec now{};
    // The zero timeout takes the pending signal without waiting. This has to happen before the old
    // mask returns, since unblocking would deliver it.
    sigtimedwait(&pipe_signal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void RunningProgram::CloseLocal() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  stdin_fd_ = -1;
}

void RunningProgram::CloseLocalScreen() {
  if (stdout_fd_ >= 0) close(stdout_fd_);
  stdout_fd_ = -1;
  // The terminal's master was the keyboard too. SendLocal now falls back to stdin_fd_, which is -1
  // with a local terminal, and does nothing.
  keys_to_terminal_ = false;
}

void RunningProgram::SendRemote(const std::string& bytes) {
  if (remote_fd_ >= 0 && !bytes.empty()) {
    ssize_t n = send(remote_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // The line may be a pseudo-terminal's master, which send refuses with ENOTSOCK. On a socket,
    // MSG_NOSIGNAL turns a vanished peer into a plain error, which is dropped.
    if (n < 0 && errno == ENOTSOCK) n = write(remote_fd_, bytes.data(), bytes.size());
  }
}

void RunningProgram::CloseRemote() {
  if (remote_fd_ >= 0) close(remote_fd_);
  remote_fd_ = -1;
}

void RunningProgram::Signal(int sig) {
  // After a timeout in Wait door_pid_ is -1, and kill with -1 would signal every process the test
  // may reach.
  if (door_pid_ > 0 && !exit_code_) kill(door_pid_, sig);
}

namespace {

long StatusField(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // For VmRSS and a line "VmRSS:  1234 kB", parsing starts after the colon, skips the blanks and
    // stops at " kB", giving 1234. The colon makes the name match in full. A process that has
    // ended but is not reaped has no such lines, hence -1.
    if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return -1;
}

}  // namespace

long RunningProgram::PeakResidentKiB() const { return door_pid_ > 0 ? StatusField(door_pid_, "VmHWM") : -1; }

long RunningProgram::ResidentKiB() const { return door_pid_ > 0 ? StatusField(door_pid_, "VmRSS") : -1; }

long RunningProgram::PeakAddressSpaceKiB() const { return door_pid_ > 0 ? StatusField(door_pid_, "VmPeak") : -1; }

namespace {

// The fields of /proc/PID/stat after the command's name (which may hold
// blanks), counted from 3: the state, the parent, ...
std::vector<std::string> StatFields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> fields;
  // The last parenthesis is the right one, because the name may contain some itself: "42 (a) b) S
  // 1" yields "S", "1".
  size_t at = all.rfind(')');
  if (at == std::string::npos) return fields;
  std::istringstream rest(all.substr(at + 1));
  for (std::string f; rest >> f;) fields.push_back(f);
  return fields;
}

}  // namespace

double RunningProgram::CpuSeconds() const {
  std::vector<std::string> f = StatFields(door_pid_);
  // Field n stands at index n - 3, so field 15 is f[12] and 13 entries are needed. With 150 and 50
  // ticks at 100 ticks a second the result is 2.0.
  if (f.size() < 13) return -1;
  // utime and stime, fields 14 and 15, in clock ticks.
  return static_cast<double>(std::stoull(f[11]) + std::stoull(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

char RunningProgram::State() const {
  std::vector<std::string> f = StatFields(door_pid_);
  return f.empty() || f[0].empty() ? 0 : f[0][0];
}

bool RunningProgram::Exited() const {
  if (exit_code_) return true;
  if (pid_ <= 0) return true;
  siginfo_t info{};
  // WNOWAIT leaves the child to be reaped by Wait.
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  // With WNOHANG and a child still running, waitid succeeds and si_pid stays 0. Under job control
  // this asks about the leader, which ends after the door.
  return info.si_pid == pid_;
}

// One round: a single poll and at most one read from each ready descriptor. The callers loop
// around it and check their own conditions and deadlines.
void RunningProgram::Pump(int timeout_ms) {
  pollfd fds[3];
  int n = 0;
  if (stdout_fd_ >= 0 && drain_local_) fds[n++] = {stdout_fd_, POLLIN, 0};
  // A line that has ended would make poll return at once each time and turn the waiting loops into
  // busy ones, so it is left out.
  if (remote_fd_ >= 0 && !remote_ended_) fds[n++] = {remote_fd_, POLLIN, 0};
  int listener = -1;
  // The listener is added last, so its index equals the number of entries before it; setting n to
  // that index later drops just this entry from the reading loop.
  if (caller_listener_ >= 0) listener = n, fds[n++] = {caller_listener_, POLLIN, 0};
  if (n == 0) {
    // Sleeps for the timeout, so that callers do not spin when nothing is left to watch.
    poll(nullptr, 0, timeout_ms);
    return;
  }
  if (poll(fds, static_cast<nfds_t>(n), timeout_ms) <= 0) return;
  if (listener >= 0 && fds[listener].revents != 0) {
    // The door has connected: from now on it is the caller's line.
    remote_fd_ = accept4(caller_listener_, nullptr, nullptr, SOCK_CLOEXEC);
    close(caller_listener_);
    caller_listener_ = -1;
    n = listener;
  }
  for (int i = 0; i < n; ++i) {
    // A terminal whose slave is closed may report POLLHUP without POLLIN. The read then fails, and
    // below that counts as an end just as 0 does.
    if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
    char buf[65536];
    bool remote = fds[i].fd == remote_fd_;
    size_t want = sizeof buf;
    // Reads no further than the limit: with a limit of 1000 and 900 bytes received, at most 100
    // are asked for, so the hang-up comes exactly at the 1000th byte.
    if (remote && hang_up_after_ != SIZE_MAX) want = std::min(want, hang_up_after_ - remote_output_.size());
    ssize_t got = read(fds[i].fd, buf, want);
    std::string& sink = remote ? remote_output_ : local_output_;
    if (got > 0) {
      sink.append(buf, static_cast<size_t>(got));
      if (remote && remote_output_.size() >= hang_up_after_) {
        if (signal_instead_ != 0) {
          Signal(signal_instead_);
          // Without a limit the signal is sent only once, and the line stays open for what the
          // door still writes.
          hang_up_after_ = SIZE_MAX;
        } else {
          CloseRemote();
        }
        // Set in the signal case too, which also makes Converse stop.
        hung_up_ = true;
        hung_up_at_ = std::chrono::steady_clock::now();
        return;
      }
    } else if (got <= 0 && fds[i].fd == stdout_fd_) {
      close(stdout_fd_);
      stdout_fd_ = -1;
    } else if (got <= 0) {
      // The door has gone from the line; keep the descriptor open.
      remote_ended_ = true;
    }
  }
}

bool RunningProgram::WaitFor(const std::string& text, size_t count, const std::string& in,
                             std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  // The text is looked for before the deadline is checked, so one that has already arrived counts
  // even with a zero timeout.
  while (Occurrences(in, text) < count) {
    if (std::chrono::steady_clock::now() > until) return false;
    // `in` must be one of the two output members, as its address tells which side is meant. A
    // local wait gives up when the local screen has ended, a remote one only when the caller's
    // line is gone as well.
    if (stdout_fd_ < 0 && (remote_fd_ < 0 || remote_ended_ || &in == &local_output_)) return false;
    Pump(20);
  }
  return true;
}

void RunningProgram::PumpFor(std::chrono::milliseconds how_long) {
  auto until = std::chrono::steady_clock::now() + how_long;
  while (std::chrono::steady_clock::now() < until) Pump(10);
}

bool RunningProgram::WaitForRemote(const std::string& text, std::chrono::milliseconds timeout) {
  return WaitFor(text, 1, remote_output_, timeout);
}

bool RunningProgram::WaitForLocal(const std::string& text, std::chrono::milliseconds timeout) {
  return WaitFor(text, 1, local_output_, timeout);
}

bool RunningProgram::WaitForLocalCount(const std::string& text, size_t count, std::chrono::milliseconds timeout) {
  return WaitFor(text, count, local_output_, timeout);
}

bool RunningProgram::WaitForRemoteCount(const std::string& text, size_t count, std::chrono::milliseconds timeout) {
  return WaitFor(text, count, remote_output_, timeout);
}

bool RunningProgram::WaitForNext(const std::string& text, size_t& from, bool remote,
                                 std::chrono::milliseconds timeout) {
  const std::string& in = remote ? remote_output_ : local_output_;
  auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Each round searches again from `from`, not from the end of the old output, so a text split
    // over two reads is found. A two-letter text found at 10 moves `from` to 12; on failure it
    // stays put.
    size_t at = in.find(text, from);
    if (at != std::string::npos) {
      from = at + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() > until) return false;
    if (stdout_fd_ < 0 && (remote_fd_ < 0 || remote_ended_ || !remote)) return false;
    Pump(20);
  }
}

bool RunningProgram::AnswerUntil(const std::string& prompt, const std::string& key, const std::string& end,
                                 bool remote) {
  const std::string& out = remote ? remote_output_ : local_output_;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  size_t answered = 0;
  while (out.find(end) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    // Sends one key a round, so three prompts arriving together are answered in three rounds.
    // Counting starts at zero, so prompts received before the call are answered too.
    if (Occurrences(out, prompt) > answered) {
      ++answered;
      if (remote) {
        SendRemote(key);
      } else {
        SendLocal(key);
      }
    }
    if (remote ? remote_ended_ : stdout_fd_ < 0) return false;
    Pump(20);
  }
  return true;
}

// Pumps between its checks, because a door blocked on a full pipe would never exit. A later call
// after a successful one returns the same code.
std::optional<int> RunningProgram::Wait(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!exit_code_) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exit_code_ = ExitCodeOf(status);
      exited_at_ = std::chrono::steady_clock::now();
      break;
    }
    if (std::chrono::steady_clock::now() > until) {
      if (door_pid_ != pid_) kill(door_pid_, SIGKILL);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      // With both numbers at -1, the destructor and Signal leave them alone and Exited reports
      // true.
      pid_ = door_pid_ = -1;
      return std::nullopt;
    }
    Pump(10);
  }
  // Whatever is still in the pipes.
  for (int i = 0; i < 50 && stdout_fd_ >= 0; ++i) Pump(5);
  if (remote_fd_ >= 0) {
    // Non-blocking, because the line may still be open elsewhere and would then never report its
    // end. The descriptor stays in this mode afterwards.
    fcntl(remote_fd_, F_SETFL, O_NONBLOCK);
    char buf[65536];
    ssize_t got;
    while ((got = read(remote_fd_, buf, sizeof buf)) > 0) remote_output_.append(buf, static_cast<size_t>(got));
  }
  return exit_code_;
}

const char* CallerLineName(CallerLine line) {
  return line == CallerLine::kSocket ? "Socket" : line == CallerLine::kTelnet ? "Telnet" : "Stdio";
}

void UseCallerLine(ProgramOptions& o, CallerLine line, const std::filesystem::path& local_screen) {
  switch (line) {
    // Needs no fossil_setting: the constructor fills in "fd:3". The other kinds must name theirs,
    // or a socket would get that default.
    case CallerLine::kSocket: o.remote_socket = true; break;
    case CallerLine::kTelnet:
      o.remote_socket = true;
      o.fossil_setting = "telnet:3";
      break;
    case CallerLine::kStdio:
      o.stdio_pty = true;
      o.fossil_setting = "stdio";
      o.env["DOOR_LOCAL_SCREEN"] = local_screen.string();
      break;
  }
}

void RunAsNobody(ProgramOptions& options, const std::filesystem::path& dir,
                 const std::vector<std::filesystem::path>& writable) {
  namespace fs = std::filesystem;
  // Only root can give directories away and switch to another user.
  if (geteuid() != 0) return;
  constexpr fs::perms kOpen = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir, kOpen);
  for (const fs::path& d : writable) {
    // Changes the directory itself, not the files already in it.
    if (chown(d.c_str(), kNobody, kNobody) != 0) throw std::runtime_error("chown " + d.string());
  }
  fs::path program = dir / fs::path(options.program).filename();
  fs::copy_file(options.program, program, fs::copy_options::overwrite_existing);
  fs::permissions(program, kOpen);
  // `options` is changed only after the file system steps, each of which throws on failure.
  options.program = program.string();
  options.run_as = kNobody;
}

ProgramOptions DoorOptions(const std::string& program, const std::filesystem::path& root,
                           const std::filesystem::path& node, std::vector<std::string> args) {
  ProgramOptions o;
  o.program = program;
  o.args = std::move(args);
  o.cwd = node;
  o.env = {{"DOS_DRIVE_C", root.string()}, {"RA", "C:\\BBS"}};
  return o;
}

void RunningProgram::Converse(bool remote, std::chrono::milliseconds timeout) {
  struct Answer {
    const char* prompt;
    const char* key;
  };
  // Kimbra's three-way prompt is answered B once in five times and C
  // otherwise, so that pages are scrolled back and the listing still ends.
  static const Answer kAnswers[] = {{"days): ", "\r"},
                                    {"Continue? [Y/n]:", "y"},
                                    {">ackscroll :", "B"},
                                    {"Press [ANY] key :", "k"},
                                    {"Press [ANY] key to continue:", "x"}};
  size_t answered[5] = {};
  size_t turns = 0;
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until && !hung_up_) {
    const std::string& out = remote ? remote_output_ : local_output_;
    for (size_t i = 0; i < 5; ++i) {
      size_t seen = Occurrences(out, kAnswers[i].prompt);
      while (answered[i] < seen) {
        ++answered[i];
        std::string key = kAnswers[i].key;
        // The index 2 is the place of the three-way prompt in kAnswers, so the table's order
        // matters. `turns` counts only that prompt: turns 0, 5 and 10 send B, those between send
        // C.
        if (i == 2 && (turns++ % 5) != 0) key = "C";
        if (remote) {
          SendRemote(key);
        } else {
          SendLocal(key);
        }
      }
    }
    int status = 0;
    // Reaping the door here stores its code, so a later Wait skips its loop and only collects the
    // remaining output.
    if (!exit_code_ && waitpid(pid_, &status, WNOHANG) == pid_) {
      exit_code_ = ExitCodeOf(status);
      exited_at_ = std::chrono::steady_clock::now();
      return;
    }
    Pump(10);
  }
}

FinishedRun RunToEnd(const ProgramOptions& options, const std::string& local_keys) {
  RunningProgram p(options);
  p.SendLocal(local_keys);
  // Closing after the keys gives the door an end of input behind them. On a timeout the result has
  // no exit code but keeps the output received so far.
  p.CloseLocal();
  FinishedRun r;
  r.exit_code = p.Wait();
  r.local_output = p.local_output();
  return r;
}

ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
                std::chrono::milliseconds timeout) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into argv_text, which must not change from here until exec.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    int none = open("/dev/null", O_RDONLY);
    // A failed preparation exits with 127 like a failed exec, so that code can mean that the tool
    // never ran.
    if (none < 0 || dup2(none, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 || chdir(cwd.c_str()) != 0) {
      _exit(127);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  ToolRun run;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&run.out, &run.err};
  auto until = std::chrono::steady_clock::now() + timeout;
  int open_pipes = 2;
  // Both pipes are served together: a tool that fills one while only the other is read would block
  // for good.
  while (open_pipes > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || poll(fds, 2, static_cast<int>(left.count())) == 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips entries with a negative descriptor, so the finished pipe needs no removal
        // from the array.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  // The timeout is judged by the pipes, not the process: a tool that has exited but left a child
  // holding its output also counts as timed out. What was read until then is kept.
  bool timed_out = open_pipes > 0;
  if (timed_out) kill(pid, SIGKILL);
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!timed_out) run.exit_code = ExitCodeOf(status);
  return run;
}

}  // namespace testing_support
