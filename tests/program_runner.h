// Runs a real door program as the host would: in a directory, with an
// environment, local keys on standard input, the local screen on standard
// output, and optionally the caller on a socket handed over as fd 3
// (FOSSIL_COM1=fd:3).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramOptions {
  std::string program;
  std::vector<std::string> args;
  std::filesystem::path cwd;
  std::map<std::string, std::string> env;
  bool remote_socket = false;  // a socket pair, its far end in the test
  // The caller's connection made by the test: `door_fd` becomes the door's
  // fd 3, `peer_fd` is the test's end (the runner owns both).
  int door_fd = -1;
  int peer_fd = -1;
  // A socket listening for the door's own connection (FOSSIL_COM1 names
  // it as tcp:HOST:PORT): the first connection the runner accepts on it is
  // the test's end of the caller's line (the runner owns the listener).
  int caller_listener = -1;
  // FOSSIL_COM1 for the door; with a socket pair or door_fd, "fd:3" unless set.
  std::string fossil_setting;
  // Standard input and output of the door are a pseudo-terminal whose
  // master is the test's end of the caller's line.
  bool stdio_pty = false;
  // Standard input and output of the door are its end of the socket pair,
  // as inetd hands a connection over (no fd 3 then).
  bool stdio_socket = false;
  // The door's local side: standard input from this file instead of the
  // test's pipe ("/dev/zero", say), or from a program's output (a shell
  // command such as "yes"); closed entirely when asked.
  std::string stdin_path;
  std::string stdin_command;
  bool close_stdin = false;
  bool close_stdout = false;
  // Standard output to this file instead of the test's pipe ("/dev/full").
  std::string stdout_path;
  // Standard error to this file (created) instead of the test's own.
  std::string stderr_path;
  // The local screen is a pseudo-terminal (the operator's own terminal);
  // the test reads it through local_output() as it does the pipe, and
  // types on it with SendLocal.
  bool local_pty = false;
  // With local_pty: the terminal's width in columns (0: as a new one has it).
  int local_columns = 0;
  // With local_pty: the door runs as a job of a shell with job control, in
  // its own foreground process group under a session leader that waits
  // for it, so that a stop signal stops it (the process group of a session
  // leader itself is orphaned, and the kernel drops its stop signals).
  bool job_control = false;
  // setrlimit(RLIMIT_AS) for the door, in bytes; 0 leaves it as it is.
  uint64_t address_space_limit = 0;
  // setrlimit(RLIMIT_NOFILE) for the door: descriptors 0 to N - 1 only (0:
  // as it is).
  uint64_t open_files_limit = 0;
  // setrlimit(RLIMIT_FSIZE) for the door, in bytes (0: as it is), with
  // SIGXFSZ ignored: a write beyond it is cut short and the next fails,
  // as on a full disk.
  uint64_t file_size_limit = 0;
  // The user and group id that the door runs as, with no other groups
  // (the test must be root); -1 keeps the test's.
  int run_as = -1;
  // Keys already waiting when the door starts: written into the local
  // pipe or the caller's socket before the door is run, so that no
  // scheduling can let the door look for them before they are there.
  std::string typed_ahead_local;
  std::string typed_ahead_remote;
  // The door gets `env` and nothing else, as a host that replaces the
  // environment starts it (FOSSIL_COM1 only where fossil_setting says).
  bool clean_environment = false;
  // With stdio_pty: the caller's terminal has this many rows (0: as a new
  // one has it).
  int stdio_rows = 0;
  // Standard error is the caller's line too (the terminal of stdio_pty, or
  // the door's end of the socket), as some hosts leave it.
  bool stderr_to_caller = false;
  // More descriptors handed over: the door has them as 4, 5, ... (the test
  // keeps and closes its own).
  std::vector<int> more_fds;
};

class RunningProgram {
 public:
  explicit RunningProgram(const ProgramOptions& options);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Keys on standard input (the pipe, or the local terminal).
  void SendLocal(const std::string& keys);
  // Local input ends (the pipe is closed; a terminal stays).
  void CloseLocal();
  // The local screen goes away: its pipe's reading end closes, or the
  // local terminal hangs up.
  void CloseLocalScreen();
  void SendRemote(const std::string& bytes);
  // The caller's line is the first connection that comes to `listener`
  // (a door that connects to its host); false when none came in time.
  bool AcceptRemote(int listener, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void CloseRemote();
  // Pumps output until `text` has reached the caller (remote) or the local
  // screen; false on timeout or exit.
  bool WaitForRemote(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool WaitForLocal(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until `text` has appeared `count` times in all that the local
  // screen received.
  bool WaitForLocalCount(const std::string& text, size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool WaitForRemoteCount(const std::string& text, size_t count,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until `text` is found in what the caller (remote) or the local
  // screen received at or after `from`, and moves `from` past it: for long
  // sessions, where searching all from the start each time would not do.
  bool WaitForNext(const std::string& text, size_t& from, bool remote,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Takes in what the door writes for this long.
  void PumpFor(std::chrono::milliseconds how_long);
  // Answers every `prompt` with `key` until `end` has come; false on timeout.
  bool AnswerUntil(const std::string& prompt, const std::string& key, const std::string& end, bool remote);
  // Waits for the exit; nothing on timeout (the process is then killed).
  std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void Signal(int sig);
  // The local screen is read no more (false) or again (true): a screen
  // that nobody drains fills up and blocks its writer.
  void DrainLocal(bool on) { drain_local_ = on; }
  // The door's peak and current resident size and its peak address space
  // in KiB (VmHWM, VmRSS, VmPeak of /proc/PID/status); -1 when it cannot be
  // read.
  long PeakResidentKiB() const;
  long ResidentKiB() const;
  long PeakAddressSpaceKiB() const;
  // The processor time the door has used (user and system), in seconds.
  double CpuSeconds() const;
  // The door's state letter of /proc/PID/stat (R, S, T, ...); 0 when gone.
  char State() const;
  // The door has exited; its status stays for Wait.
  bool Exited() const;
  // The test's end of the caller's line, -1 without one.
  int remote_fd() const { return remote_fd_; }
  // The local terminal's master side, -1 without local_pty.
  int local_pty_master() const { return local_pty_ ? stdout_fd_ : -1; }
  // The caller hangs up once it has received this many bytes.
  void HangUpAfter(size_t bytes) { hang_up_after_ = bytes; }
  // The process gets `sig` once the caller has received this many bytes.
  void SignalAfter(size_t bytes, int sig) {
    hang_up_after_ = bytes;
    signal_instead_ = sig;
  }
  bool hung_up() const { return hung_up_; }
  // When the door was seen to have ended (within 10 ms).
  std::chrono::steady_clock::time_point exited_at() const { return exited_at_; }
  std::chrono::steady_clock::time_point hung_up_at() const { return hung_up_at_; }
  // Plays the caller (or the operator, when `remote` is false): answers
  // every prompt of both programs until the door ends, hangs up or the time
  // is up.
  void Converse(bool remote, std::chrono::milliseconds timeout = std::chrono::seconds(30));

  const std::string& local_output() const { return local_output_; }
  const std::string& remote_output() const { return remote_output_; }
  // The door's process (the one that signals reach).
  pid_t pid() const { return door_pid_; }

 private:
  void Pump(int timeout_ms);
  bool WaitFor(const std::string& text, size_t count, const std::string& in, std::chrono::milliseconds timeout);

  pid_t pid_ = -1;       // the child the runner waits for
  pid_t door_pid_ = -1;  // the door: pid_, or its child under job control
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int remote_fd_ = -1;
  int caller_listener_ = -1;  // until the door has connected
  pid_t stdin_feeder_ = -1;
  bool local_pty_ = false;
  bool keys_to_terminal_ = false;  // SendLocal types on the local terminal
  bool drain_local_ = true;
  bool remote_ended_ = false;
  std::string local_output_;
  std::string remote_output_;
  std::optional<int> exit_code_;
  size_t hang_up_after_ = SIZE_MAX;
  bool hung_up_ = false;
  int signal_instead_ = 0;
  std::chrono::steady_clock::time_point hung_up_at_{};
  std::chrono::steady_clock::time_point exited_at_{};
};

// The kinds of caller's line a test can give the door: a socket pair
// (fd:3), the same with telnet framing (telnet:3), or the caller on
// standard input and output (stdio, a pseudo-terminal), the operator's copy
// of the screen then going to `local_screen`.
enum class CallerLine { kSocket, kTelnet, kStdio };
const char* CallerLineName(CallerLine line);
inline void PrintTo(CallerLine line, std::ostream* os) { *os << CallerLineName(line); }
void UseCallerLine(ProgramOptions& options, CallerLine line, const std::filesystem::path& local_screen);

// A door started in `node`, with drive C: at `root` and the host's system
// directory at C:\BBS.
ProgramOptions DoorOptions(const std::string& program, const std::filesystem::path& root,
                           const std::filesystem::path& node, std::vector<std::string> args = {});

// The user and group id that a test run as root gives a door that must
// meet the modes of files as a BBS's user does (root reads whatever a mode
// says).
inline constexpr int kNobody = 65534;

// Where the test is root: the door of `options` runs as kNobody, from a
// copy of its program in `dir` (the build's own may lie below a directory
// that only its owner may enter), with `dir` open to everybody and the
// directories in `writable` (the node's, say) nobody's own. Otherwise the
// door runs as the test's user, and nothing changes.
void RunAsNobody(ProgramOptions& options, const std::filesystem::path& dir,
                 const std::vector<std::filesystem::path>& writable);

// Starts, feeds the local keys, closes local input and waits.
struct FinishedRun {
  std::optional<int> exit_code;
  std::string local_output;
};
FinishedRun RunToEnd(const ProgramOptions& options, const std::string& local_keys);

// A command-line tool run to its end in `cwd`, standard input /dev/null:
// its exit code (nothing when it was still running after `timeout` and was
// killed) and all it wrote to standard output and standard error.
struct ToolRun {
  std::optional<int> exit_code;
  std::string out;
  std::string err;
};
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace testing_support
