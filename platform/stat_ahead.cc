#include "platform/stat_ahead.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Names taken in one go by one helper.
constexpr size_t kNamesPerTake = 256;

constexpr uint32_t kUnclaimed = 0;
constexpr uint32_t kClaimed = 1;
constexpr uint32_t kWaitedFor = 2;
constexpr uint32_t kDone = 3;

NameStatus StatusOf(int dir_fd, const char* name) {
  struct stat st;
  if (fstatat(dir_fd, name, &st, 0) != 0) return {};
  return {static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtime), static_cast<uint32_t>(st.st_mode)};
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

StatAhead::StatAhead(int dir_fd, std::vector<const char*> names, unsigned threads)
    : dir_fd_(dir_fd),
      names_(std::move(names)),
      out_(names_.size()),
      step_(std::make_unique<std::atomic<uint32_t>[]>(names_.size())) {
  if (threads <= 1 || names_.size() <= kNamesPerTake) return;  // all on the asking thread
  helpers_.reserve(threads - 1);
  BlockedSignals blocked;  // inherited by the helpers as they start
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers_.emplace_back([this](const std::stop_token& stop) { TakeRuns(stop); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: fewer do it
    }
  }
}

// The names are taken in runs, each by whichever helper is free, so that a
// helper held up by the machine holds up one run and not a share.
void StatAhead::TakeRuns(const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    size_t from = next_run_.fetch_add(kNamesPerTake, std::memory_order_relaxed);
    if (from >= names_.size()) return;
    size_t to = std::min(names_.size(), from + kNamesPerTake);
    for (size_t i = from; i < to; ++i) {
      uint32_t step = kUnclaimed;
      if (step_[i].compare_exchange_strong(step, kClaimed, std::memory_order_acquire)) Look(i);
    }
  }
}

void StatAhead::Look(size_t i) {
  out_[i] = StatusOf(dir_fd_, names_[i]);
  if (step_[i].exchange(kDone, std::memory_order_acq_rel) == kWaitedFor) step_[i].notify_all();
}

NameStatus StatAhead::Status(size_t i) {
  uint32_t step = kUnclaimed;
  if (step_[i].compare_exchange_strong(step, kClaimed, std::memory_order_acquire)) {
    Look(i);
    return out_[i];
  }
  // A helper has it: wait in the kernel until it is done.
  while (step != kDone) {
    if (step == kClaimed && !step_[i].compare_exchange_strong(step, kWaitedFor, std::memory_order_acquire)) continue;
    step_[i].wait(kWaitedFor, std::memory_order_acquire);
    step = step_[i].load(std::memory_order_acquire);
  }
  return out_[i];
}

void StatNames(int dir_fd, std::span<const char* const> names, std::span<NameStatus> out, unsigned threads) {
  StatAhead ahead(dir_fd, std::vector<const char*>(names.begin(), names.end()), threads);
  for (size_t i = 0; i < names.size(); ++i) out[i] = ahead.Status(i);
}

}  // namespace platform
