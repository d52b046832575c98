#include "platform/posix/posix_machine.h"
#include "platform/ascii.h"
#include "platform/path_components.h"
#include "platform/posix/screen_copy.h"
#include "platform/shown_text.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <span>
#include <thread>

namespace platform {
namespace {

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) == nullptr) return "/";
  return buf;
}

// DOOR_LOCAL_CHARSET=cp437 shows the bytes as they are on a UTF-8
// terminal; utf-8 translates them whatever the locale.
Cp437Glyphs Glyphs(const std::optional<std::string>& v) {
  if (!v) return Cp437Glyphs::kTranslate;
  std::string s = AsciiLower(*v);
  if (s == "cp437") return Cp437Glyphs::kBytesAsTheyAre;
  if (s == "utf-8" || s == "utf8") return Cp437Glyphs::kUtf8;
  return Cp437Glyphs::kTranslate;
}

constexpr unsigned kTimerClock = 1193180;  // the PC timer's input clock
constexpr int kTimeSliceMs = 10;
// How often a wait for the local screen looks at a modem's carrier line,
// which no poll() reports.
constexpr int kCarrierLookMs = 250;

// Milliseconds from now to `deadline`, rounded up, for poll().
int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
}

// The program's name as the sysop calls it: argument 0 without its
// directory.
std::string ProgramName(const std::string& argument0) {
  std::string_view name = SplitHostPath(argument0).name;
  return name.empty() ? "door" : std::string(name);
}

}  // namespace

PosixMachine::PosixMachine(Start start)
    : args_(std::move(start.args)),
      settings_(std::move(start.settings)),
      files_(
          host_files_, [this](std::string_view name) { return Environment(name); }, CurrentDirectory()),
      screen_(STDOUT_FILENO, Glyphs(Environment("DOOR_LOCAL_CHARSET"))),
      keyboard_(STDIN_FILENO),
      fossil_(
          signals_, [this](std::string_view name) { return Environment(name); },
          [this](const Line& line) {
            // A line opened anew may have the number of one closed.
            input_look_.Forget();
            arrivals_.ForgetLine();
            operator_messages_.LineOpened(line.read_fd(), line.write_fd());
            if (line.UsesStandardStreams()) UseStandardStreamsForTheCaller();
          }),
      arrivals_([this](const std::string& why) {
        Log(LogSeverity::kWarning, "no watcher for keys (" + why + "); they are looked for after every line");
      }) {
  // A tone needs a Linux virtual console; anywhere else the alarm is silent.
  int kbtype = 0;
  if (ioctl(STDOUT_FILENO, KDGKBTYPE, &kbtype) == 0) speaker_fd_ = STDOUT_FILENO;
  if (!start.state_directory.empty()) state_.emplace(std::move(start.state_directory));
  program_ = ProgramName(args_.empty() ? std::string() : args_[0]);
  if (!start.log.empty()) {
    const std::string& program = program_;
    // The session goes on without a log; the sysop learns why once.
    if (auto reason = log_.Open(start.log, program)) {
      operator_messages_.Say(program + ": cannot open log " + QuotedText(start.log) + ": " + *reason + "\n");
    } else if (!log_.notice().empty()) {
      operator_messages_.Say(program + ": log " + QuotedText(start.log) + ": " + log_.notice() + "\n");
    }
  }
  if (start.caller_on_stdio) {
    operator_messages_.LineOpened(STDIN_FILENO, STDOUT_FILENO);
    UseStandardStreamsForTheCaller();
  }
}

void PosixMachine::UseStandardStreamsForTheCaller() {
  if (standard_streams_given_) return;
  standard_streams_given_ = true;
  keyboard_.Detach();
  // The operator's copy goes to the file DOOR_LOCAL_SCREEN names, or nowhere.
  if (auto path = Environment("DOOR_LOCAL_SCREEN"); path && !path->empty()) {
    screen_copy_path_ = *path;
    ScreenCopy copy = OpenScreenCopy(*path);
    if (!copy.file.IsOpen()) {
      Log(LogSeverity::kWarning, "no copy of the screen in " + QuotedText(*path) + ": " + copy.reason);
    }
    local_screen_file_ = std::move(copy.file);
  }
  WriteOutScreen(kNoDeadline);
  screen_.Redirect(local_screen_file_.IsOpen() ? local_screen_file_.fd() : -1);
  speaker_fd_ = -1;
}

PosixMachine::~PosixMachine() {
  NoSound();
  try {
    FlushAll();
  } catch (...) {
    // The screen is gone; nothing is left to tell.
  }
  // What the screen of a lost session did not take.
  screen_.DropPending();
  operator_messages_.Flush();
}

void PosixMachine::FlushAll() {
  fossil_.Flush();
  WriteOutScreen(kNoDeadline);
}

void PosixMachine::WriteScreen(std::string_view bytes) {
  screen_.Write(bytes);
  if (!screen_.Full()) return;
  WriteOutScreen(kNoDeadline);
  // Only an ending session leaves this much: it need not show it all.
  if (screen_.Overfull()) screen_.DropPending();
}

void PosixMachine::WriteOutScreen(Clock::time_point deadline) {
  bool watch_line = true;
  for (;;) {
    screen_.WriteOut();
    if (auto failure = screen_.TakeCopyFailure()) {
      Log(LogSeverity::kWarning, "the copy of the screen in " + QuotedText(screen_copy_path_) +
                                     " stopped: " + *failure + "; the call goes on without it");
    }
    if (!screen_.Pending() || screen_.poll_fd() < 0) return;
    bool lost = SessionLost();
    if (Clock::now() >= deadline || (lost && deadline == kNoDeadline)) return;
    pollfd fds[3];
    nfds_t n = 0;
    fds[n++] = {screen_.poll_fd(), POLLOUT, 0};
    int line = -1;
    if (!lost) {
      if (signals_.wake_fd() >= 0) fds[n++] = {signals_.wake_fd(), POLLIN, 0};
      // Only the line's hang-up, never its data: what the caller typed
      // waits in the line until the door's next wait.
      if (watch_line && fossil_.poll_fd() >= 0) {
        line = static_cast<int>(n);
        fds[n++] = {fossil_.poll_fd(), POLLRDHUP, 0};
      }
    }
    int timeout = deadline == kNoDeadline ? -1 : MillisecondsUntil(deadline);
    if (line >= 0 && (timeout < 0 || timeout > kCarrierLookMs)) timeout = kCarrierLookMs;
    int ready = poll(fds, n, timeout);
    if (line < 0) continue;
    if (ready > 0 && fds[line].revents != 0) {
      fossil_.Refresh();
      // The door's next steps see the loss; while the line still has
      // something to give first, its own waits take that in.
      if (deadline == kNoDeadline) return;
      watch_line = false;
    } else if (ready == 0) {
      fossil_.MarkLookedAt();
    }
  }
}

bool PosixMachine::KeyPressed() {
  // Asked after every line listed: the descriptors are looked at, in one
  // system call, only when the watcher has seen something come (or there
  // is none), so a test while nothing came costs no system call at all.
  if (keyboard_.HasKey()) return true;
  if (arrivals_.LookDue(keyboard_.poll_fd(), LineToLookAt())) {
    LookAtInput();
  } else {
    keyboard_.MarkLookedAt();
  }
  return keyboard_.HasKey();
}

void PosixMachine::LookAtInput() {
  pollfd fds[2];
  nfds_t n = 0;
  int keyboard = -1, line = -1;
  if (keyboard_.poll_fd() >= 0) keyboard = static_cast<int>(n), fds[n++] = {keyboard_.poll_fd(), POLLIN, 0};
  // The driver's status right after this test sees what came on the line.
  if (LineToLookAt() >= 0) line = static_cast<int>(n), fds[n++] = {LineToLookAt(), POLLIN, 0};
  if (n == 0 || input_look_.Look(std::span(fds, n)) <= 0) {
    keyboard_.MarkLookedAt();
    return;
  }
  keyboard_.TakeIn(keyboard >= 0 ? fds[keyboard].revents : 0);
  if (line >= 0) fossil_.TakeIn(fds[line].revents);
}

uint8_t PosixMachine::ReadKey() {
  // A key is there when KeyPressed said so, and nothing waits. Otherwise
  // this waits as the BIOS read did, but not for a key that nobody can
  // type any more (0 then).
  while (!keyboard_.HasKey()) {
    if (keyboard_.Ended() || keyboard_.detached() || signals_.Raised()) return 0;
    GiveUpTimeSlice();
  }
  return keyboard_.TakeKey();
}

void PosixMachine::Sound(unsigned hertz) {
  if (speaker_fd_ >= 0 && hertz > 0) ioctl(speaker_fd_, KIOCSOUND, kTimerClock / hertz);
}

void PosixMachine::NoSound() {
  if (speaker_fd_ >= 0) ioctl(speaker_fd_, KIOCSOUND, 0);
}

void PosixMachine::Delay(unsigned milliseconds) {
  auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
  fossil_.Flush();
  // The screen may take its output during the wait; what it has not taken
  // by the end stays buffered.
  WriteOutScreen(until);
  // The whole time is waited, signals or not, as the exits' waits expect.
  auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now());
  if (left <= std::chrono::nanoseconds::zero()) return;
  timespec ts{static_cast<time_t>(left.count() / 1000000000), static_cast<long>(left.count() % 1000000000)};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

CalendarDate PosixMachine::Today() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::optional<std::string> PosixMachine::Environment(std::string_view name) {
  if (auto it = settings_.find(name); it != settings_.end()) return it->second;
  const char* v = getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

void PosixMachine::SetSetting(std::string_view name, std::string_view value) {
  settings_.insert_or_assign(std::string(name), std::string(value));
}

std::optional<uint16_t> PosixMachine::CallerRows() {
  // With the caller on a line, only the line's terminal; a local session's
  // caller sits at the local screen.
  if (const Line* line = fossil_.line()) return line->TerminalRows();
  return TerminalRowsOf(STDOUT_FILENO);
}

void PosixMachine::SessionEnding() {
  fossil_.LimitStalls(kEndingStall, [this] {
    Log(LogSeverity::kWarning, "the caller took nothing for " + std::to_string(kEndingStall.count()) +
                                   " s at the end of the call; the rest of it was dropped");
  });
}

std::optional<std::string> PosixMachine::ReadState(std::string_view key) {
  if (!state_) return std::nullopt;
  std::string failure;
  std::optional<std::string> text = state_->Read(key, &failure);
  if (!failure.empty()) Log(LogSeverity::kWarning, "cannot read the caller's state " + failure);
  return text;
}

bool PosixMachine::WriteState(std::string_view key, std::string_view text) {
  return !state_ || state_->Write(key, text);
}

std::string PosixMachine::Argument(int index) {
  if (index < 0 || static_cast<size_t>(index) >= args_.size()) return "";
  return args_[static_cast<size_t>(index)];
}

void PosixMachine::MultitaskerDetect(Registers& regs) {
  // Linux always shares the processor: the multitasker is present.
  if (regs.ax == kMultitaskerDetect) regs.set_al(0);
}

void PosixMachine::Multitasker(Registers& regs) {
  if (regs.ax == kMultitaskerGiveUpSlice) GiveUpTimeSlice();
}

void PosixMachine::GiveUpTimeSlice() {
  FlushAll();
  // Sleep in the kernel until a key, a received byte or a signal arrives,
  // or the slice is over.
  // Input already taken in needs no wait at all, nor a system call: the
  // driver and the keyboard look at their lines on their own as they are
  // asked.
  if (keyboard_.HasKey() || fossil_.HasInput()) return;
  pollfd fds[3];
  nfds_t n = 0;
  int keyboard = -1, line = -1;
  if (keyboard_.poll_fd() >= 0) keyboard = static_cast<int>(n), fds[n++] = {keyboard_.poll_fd(), POLLIN, 0};
  if (fossil_.poll_fd() >= 0) line = static_cast<int>(n), fds[n++] = {fossil_.poll_fd(), POLLIN, 0};
  if (signals_.wake_fd() >= 0) fds[n++] = {signals_.wake_fd(), POLLIN, 0};
  int ready = poll(fds, n, kTimeSliceMs);
  // Only what became readable is read; the rest was just looked at.
  bool woke = ready != 0;
  if (keyboard >= 0 && woke && fds[keyboard].revents) {
    keyboard_.TakeIn(fds[keyboard].revents);
  } else {
    keyboard_.MarkLookedAt();
  }
  // A line on which nothing came, with no signal to notice, was only
  // looked at; otherwise the driver reads it.
  if (line >= 0 && !(woke && fds[line].revents) && !signals_.Raised()) {
    fossil_.MarkLookedAt();
  } else {
    fossil_.Refresh();
  }
}

}  // namespace platform
