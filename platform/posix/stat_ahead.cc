#include "platform/posix/stat_ahead.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/posix/held_signals.h"

namespace platform {
namespace {

// Names looked at in one go by one thread.
constexpr size_t kNamesPerTake = 256;

void StatRange(int dir_fd, std::span<const char* const> names, std::span<NameStatus> out) {
  for (size_t i = 0; i < names.size(); ++i) {
    struct stat st;
    if (fstatat(dir_fd, names[i], &st, 0) != 0) {
      out[i] = {};
      continue;
    }
    out[i] = {static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtime), static_cast<uint32_t>(st.st_mode)};
  }
}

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

void StatNames(int dir_fd, std::span<const char* const> names, std::span<NameStatus> out, unsigned threads) {
  if (threads <= 1 || names.size() <= kNamesPerTake) {
    StatRange(dir_fd, names, out);
    return;
  }
  // The names are taken in runs, each by whichever thread is free, so
  // that a thread held up by the machine holds up one run and not a share.
  std::atomic<size_t> next{0};
  auto take_runs = [&] {
    for (;;) {
      size_t from = next.fetch_add(kNamesPerTake, std::memory_order_relaxed);
      if (from >= names.size()) return;
      size_t n = std::min(kNamesPerTake, names.size() - from);
      StatRange(dir_fd, names.subspan(from, n), out.subspan(from, n));
    }
  };
  std::vector<std::jthread> helpers;
  helpers.reserve(threads - 1);
  {
    // Signals stay with the main thread, whose waits they are meant to
    // wake: the helpers inherit the mask as they start.
    HeldSignals blocked;
    for (unsigned t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back(take_runs);
      } catch (const std::system_error&) {
        break;  // no more threads to be had: fewer do it
      }
    }
  }
  take_runs();
  // The helpers are joined as `helpers` goes.
}

}  // namespace platform
