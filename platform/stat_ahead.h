// What a directory holds under many names at once: for a large search the
// kernel's per-name lookups take most of the time, and they run well side
// by side, so the names are looked at on a few threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "platform/host_file_system.h"

namespace platform {

// One thread for every so many names: below twice as many the calling
// thread does it alone, since starting one costs more than it saves.
inline constexpr size_t kNamesPerThread = 2048;
inline constexpr unsigned kMostThreads = 8;

// The cores this process may run on.
unsigned UsableCores();

// How many threads pay for `names` names with `cores` cores (0 when
// unknown), the calling thread included.
unsigned StatThreads(size_t names, unsigned cores);

// The statuses of the names of a directory, looked at on `threads` - 1
// helper threads while the calling thread goes on: a name that no helper has
// reached yet is looked at by the thread that asks for it, and no name is
// looked at twice. The directory stays open, and the names stay, until this
// is gone; its end waits for the helpers.
class StatAhead final : public NameStatuses {
 public:
  StatAhead(int dir_fd, std::vector<const char*> names, unsigned threads);
  StatAhead(const StatAhead&) = delete;
  StatAhead& operator=(const StatAhead&) = delete;
  ~StatAhead() override = default;
  NameStatus Status(size_t i) override;

 private:
  void TakeRuns(const std::stop_token& stop);
  void Look(size_t i);

  int dir_fd_;
  std::vector<const char*> names_;
  std::vector<NameStatus> out_;
  // Each name's step: unclaimed, claimed, claimed with a thread waiting for
  // it, done.
  std::unique_ptr<std::atomic<uint32_t>[]> step_;
  std::atomic<size_t> next_run_{0};
  std::vector<std::jthread> helpers_;  // last: stopped and joined first
};

// Looks at every name of `names` (relative to the directory open as
// `dir_fd`, links followed) and writes its status to the same place of
// `out`, which is as long as `names`; on `threads` threads, the calling
// one included, or on fewer when no more can be started.
void StatNames(int dir_fd, std::span<const char* const> names, std::span<NameStatus> out, unsigned threads);

}  // namespace platform
