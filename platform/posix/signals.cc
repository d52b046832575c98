#include "platform/posix/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace platform {
namespace {

// A signal handler can reach only static storage: the flag and the write
// end of the wake-up pipe.
volatile std::sig_atomic_t g_raised = 0;
int g_wake_write = -1;

void OnSignal(int) {
  g_raised = 1;
  if (g_wake_write >= 0) {
    char b = 1;
    [[maybe_unused]] ssize_t n = write(g_wake_write, &b, 1);
  }
}

constexpr int kWatched[] = {SIGTERM, SIGHUP, SIGINT};

}  // namespace

SignalWatch::SignalWatch() {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
  g_wake_write = pipe_[1];
  g_raised = 0;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked write returns and is looked at
  for (int s : kWatched) sigaction(s, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

SignalWatch::~SignalWatch() {
  for (int s : kWatched) signal(s, SIG_DFL);
  g_wake_write = -1;
  for (int fd : pipe_) {
    if (fd >= 0) close(fd);
  }
}

bool SignalWatch::Raised() const { return g_raised != 0; }

}  // namespace platform
