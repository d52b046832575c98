#include "platform/stat_ahead.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {
namespace {

void StatRange(int dir_fd, std::span<const char* const> names, std::span<NameStatus> out) {
  for (size_t i = 0; i < names.size(); ++i) {
    struct stat st;
    if (fstatat(dir_fd, names[i], &st, 0) != 0) {
      out[i] = {};
      continue;
    }
    out[i] = {static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtime),
              static_cast<uint32_t>(st.st_mode)};
  }
}

// Signals stay with the main thread, whose waits they are meant to wake.
class BlockedSignals {
 public:
  BlockedSignals() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved_);
  }
  ~BlockedSignals() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace

unsigned UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

unsigned StatThreads(size_t names, unsigned cores) {
  size_t wanted = std::max<size_t>(1, names / kNamesPerThread);
  return static_cast<unsigned>(std::min<size_t>({wanted, std::max(1u, cores), kMostThreads}));
}

void StatNames(int dir_fd, std::span<const char* const> names, std::span<NameStatus> out,
               unsigned threads) {
  if (threads <= 1 || names.size() < 2) {
    StatRange(dir_fd, names, out);
    return;
  }
  // Each thread takes one run of names, so that the threads write apart;
  // the calling thread takes the first.
  size_t share = (names.size() + threads - 1) / threads;
  std::vector<std::jthread> helpers;
  helpers.reserve(threads - 1);
  size_t taken = share;
  {
    BlockedSignals blocked;  // inherited by the helpers as they start
    for (unsigned t = 1; t < threads && taken < names.size(); ++t) {
      size_t n = std::min(share, names.size() - taken);
      try {
        helpers.emplace_back(StatRange, dir_fd, names.subspan(taken, n), out.subspan(taken, n));
      } catch (const std::system_error&) {
        break;  // no thread to be had: the rest is done here
      }
      taken += n;
    }
  }
  StatRange(dir_fd, names.first(share), out.first(share));
  if (taken < names.size()) StatRange(dir_fd, names.subspan(taken), out.subspan(taken));
  // The helpers are joined as `helpers` goes.
}

}  // namespace platform
