#include "platform/posix/terminal_stops.h"

#include <signal.h>

#include <cerrno>

#include "platform/posix/held_signals.h"

namespace platform {
namespace {

// Written only while neither handler can run.
struct Modes {
  int fd = -1;
  termios before{};
  termios door{};
};
Modes g_modes;

void Install(int sig, void (*handler)(int), struct sigaction* old = nullptr) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // Neither handler runs inside the other.
  sigaddset(&sa.sa_mask, SIGTSTP);
  sigaddset(&sa.sa_mask, SIGCONT);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, old);
}

// Only async-signal-safe calls: tcsetattr, sigaction, sigprocmask, raise.
void OnStop(int) {
  int saved_errno = errno;
  tcsetattr(g_modes.fd, TCSANOW, &g_modes.before);
  // The stop itself is the default action's. SIGTSTP is blocked while this
  // handler runs: raised now, it is delivered as soon as it is let through,
  // and the process stops right there.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, nullptr);
  raise(SIGTSTP);
  sigset_t stop, old;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, &old);
  // Continued (or never stopped: the kernel drops a stop signal to an
  // orphaned process group).
  sigprocmask(SIG_SETMASK, &old, nullptr);
  Install(SIGTSTP, OnStop);
  tcsetattr(g_modes.fd, TCSANOW, &g_modes.door);
  errno = saved_errno;
}

void OnContinue(int) {
  int saved_errno = errno;
  tcsetattr(g_modes.fd, TCSANOW, &g_modes.door);
  errno = saved_errno;
}

// Both handlers kept out while the modes change.
HeldSignals HandlersKeptOut() { return HeldSignals({SIGTSTP, SIGCONT}); }

}  // namespace

TerminalStops::TerminalStops(int fd, const termios& before, const termios& door_mode) {
  HeldSignals held = HandlersKeptOut();
  g_modes = {fd, before, door_mode};
  Install(SIGTSTP, OnStop, &old_stop_);
  if (old_stop_.sa_handler == SIG_IGN) sigaction(SIGTSTP, &old_stop_, nullptr);
  Install(SIGCONT, OnContinue, &old_continue_);
}

TerminalStops::~TerminalStops() {
  HeldSignals held = HandlersKeptOut();
  sigaction(SIGTSTP, &old_stop_, nullptr);
  sigaction(SIGCONT, &old_continue_, nullptr);
  g_modes = {};
}

void TerminalStops::SetDoorMode(const termios& door_mode) {
  HeldSignals held = HandlersKeptOut();
  g_modes.door = door_mode;
}

}  // namespace platform
